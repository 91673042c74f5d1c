#pragma once

#include <string>

// The interface of the messaging library "libnotewire.so", which lies
// outside the client and is loaded from the program folder at run time. The
// slot order of both classes is the library's binary interface: never
// reorder, add or remove a virtual operation.

// What the library calls back, on whatever thread it chooses.
class INotewireEventListener {
public:
    // The full XML text of one message.
    virtual void NW_MessageReceived(std::string const& message) = 0;
    virtual void NW_Disconnected(int const& code, std::string const& reason) = 0;

protected:
    ~INotewireEventListener() = default;
};

// The library's object; released only through DeleteNotewireDLL.
class INotewireDLL {
public:
    virtual void Reserved0() = 0;
    // Called before every login attempt; the resource is always "casino".
    virtual void Configure(char const* host, int port, char const* resource, bool crypt) = 0;
    // True when logged in.
    virtual bool Login(char const* user, char const* password) = 0;
    virtual void Reserved3() = 0;
    virtual bool IsConnected() = 0;
    // Every 100 ms on the main thread.
    virtual void Tick() = 0;
    virtual void Reserved6() = 0;
    // The reason of the last failure; owned by the library.
    virtual char const* GetLastError() = 0;
    // Set before every login attempt.
    virtual void SetListener(INotewireEventListener* listener) = 0;
    // Called once with 20 right after creation; the value's meaning is the library's.
    virtual void SetValue(int value) = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void SetDomain(char const* domain) = 0;

protected:
    ~INotewireDLL() = default;
};

// The library's two exports.
using CreateNotewireDLLFunction = INotewireDLL* (*)();
using DeleteNotewireDLLFunction = void (*)(INotewireDLL*);
constexpr char const* kNotewireLibraryName = "notewire";
constexpr char const* kCreateNotewireDLLName = "CreateNotewireDLL";
constexpr char const* kDeleteNotewireDLLName = "DeleteNotewireDLL";
