#include "storage/LinkSafeText.h"

#include <gtest/gtest.h>

TEST(LinkSafeTextTest, LinksKeepSchemeAndHostOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"no link here", "no link here"},
        {"https://meet.example.com/j/123?pwd=x", "https://meet.example.com"},
        {"join http://u:p@h.example.org:8080/a#frag now", "join http://h.example.org:8080 now"},
        {"title='https://a.example/x', link='http://b.example/y?z'", "title='https://a.example', link='http://b.example'"},
        {"://odd", "://odd"},
        {"a https://host", "a https://host"},
        {"x\"https://q.example/p\"y", "x\"https://q.example\"y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lumera::LinkSafeText(c.in), c.out) << c.in;
    }
}
