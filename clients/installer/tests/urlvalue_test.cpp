/*
 * Checks that a value put into a URL tag is percent-encoded at both places, so that "&" or "/" in
 * it cannot add a parameter or a path part.
 */
#include "installer/presentation/urlvalue.h"

#include <gtest/gtest.h>

TEST(UrlValue, TypedValuesCannotChangeTheAddress)
{
    struct Case {
        char const* value;
        char const* url;
    };
    Case const cases[] = {
        { "AB-12_c.d~", "https://x.example/reg?code=AB-12_c.d~&id=AB-12_c.d~" },
        { "A&admin=1", "https://x.example/reg?code=A%26admin%3D1&id=A%26admin%3D1" },
        { "a b/../c?#", "https://x.example/reg?code=a%20b%2F..%2Fc%3F%23&id=a%20b%2F..%2Fc%3F%23" },
        { "M\xC3\xBCller", "https://x.example/reg?code=M%C3%BCller&id=M%C3%BCller" },
        { "{CAMPCODE}", "https://x.example/reg?code=%7BCAMPCODE%7D&id=%7BCAMPCODE%7D" },
        { "", "https://x.example/reg?code=&id=" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        std::string url = "https://x.example/reg?code={CAMPCODE}&id={CAMPCODE}";
        // The count is 2 for an empty value too, and a value that spells the tag itself is not
        // expanded again.
        EXPECT_EQ(installer::ReplaceUrlTag(url, "CAMPCODE", c.value), 2);
        EXPECT_EQ(url, c.url);
    }
}
