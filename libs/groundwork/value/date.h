#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// A calendar date and time of day as plain fields.
struct TDate {
    int16_t second { 0 };
    int16_t minute { 0 };
    int16_t hour { 0 };
    int16_t day { 0 }; // 1 to 31
    int16_t month { 0 }; // 1 to 12
    int16_t year { 0 }; // four digits
    int16_t weekDay { 0 }; // 0 Sunday to 6 Saturday
    int16_t yearDay { 0 }; // 0-based
};

// A date and time ordered by year, month, day, hour, minute and second.
class BDateTime : public TDate {
public:
    BDateTime() = default;
    BDateTime(BDateTime const&) = default;
    BDateTime& operator=(BDateTime const&) = default;
    virtual ~BDateTime() = default;

    virtual bool operator<(BDateTime const& other) const;
};

// A time of day ordered by hour, minute and second.
class BTime : public TDate {
public:
    BTime() = default;
    BTime(BTime const&) = default;
    BTime& operator=(BTime const&) = default;
    virtual ~BTime() = default;

    virtual bool operator<(BTime const& other) const;
};

// A date ordered by year, month and day, read from and written as "YYYYMMDD".
class BDate : public BDateTime {
public:
    // Today, the current time of day included.
    BDate();
    // Cleared, then SetDate(text).
    explicit BDate(char const* text);
    BDate(BDate const&) = default;
    BDate& operator=(BDate const&) = default;

    using BDateTime::operator<;
    // True when year, month and day are all non-zero.
    virtual bool bIsValid() const;
    // Year, month and day from the first 4, 2 and 2 characters; false (and
    // nothing changed) for null or a text shorter than 8 characters.
    virtual bool SetDate(char const* text);
    virtual bool operator<(BDate const& other) const;

    // Writes "YYYYMMDD" and a NUL: at most 9 bytes.
    void GetDate(char* buffer) const;
};

// Fills every field from the local time now; nothing for null.
void GetCurrentDate(TDate* date);
// 1 when month and day name a day of the Gregorian calendar.
int VerifyDate(TDate const* date);
// 0 to 11 for "Jan" to "Dec" (the first three characters, case-sensitive);
// -1 otherwise.
int GetMonthIndexFromString(char const* text);
// Reads "Mar 14 2009 10:30 PM" (month name, day, year, hour, one separator,
// minute, a two-letter suffix). The record is cleared and set only when all
// six items are there; "PM" moves hours below 12 to the afternoon. A month
// name that is no month gives month 0.
bool GetDateFromString(std::string const& text, TDate& date);
// 1, -1 or 0 by year, month, day, hour, minute and second.
int CompareDate(TDate const& a, TDate const& b);

// "YYYY-MM-DD hh:mm:ss", nothing when year, month or day is 0.
std::ostream& operator<<(std::ostream& stream, BDateTime const& date);
// Reads one word: "YYYYMMDD" sets the date, "YYYYMMDD hh:mm:ss" written
// without blanks (17 characters or more, e.g. "20090314T22:30:00") the time too.
std::istream& operator>>(std::istream& stream, BDateTime& date);

// "YYYY-MM-DD hh:mm" in universal time to the same instant in local time, in
// the same form; an empty text when the input does not read as such.
std::string ConvertDateTimeStringToLocaltime(std::string const& text);
