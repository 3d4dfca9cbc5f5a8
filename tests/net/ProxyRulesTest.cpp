#include "net/ProxyRules.h"

#include <gtest/gtest.h>

namespace {

std::string through(const ProxyRules& rules, const std::string& scheme, const std::string& host,
                    uint16_t port = 443) {
    const ProxyServer proxy = rules.proxyFor(scheme, host, port);
    return proxy.none() ? "direct" : proxy.text();
}

} // namespace

TEST(ProxyRulesTest, WindowsListsNameAProxyPerSchemeOrOneForAll) {
    // "Use the same proxy for all protocols", with the default port.
    ProxyRules same = ProxyRules::fromWindowsLists("PROXY-A", "");
    EXPECT_EQ(through(same, "https", "service.test"), "PROXY-A:80");
    EXPECT_EQ(through(same, "http", "service.test"), "PROXY-A:80");

    // One per scheme, as the control panel writes them; a scheme with no
    // entry goes directly; SOCKS and TLS to the proxy are not spoken.
    ProxyRules each = ProxyRules::fromWindowsLists(
        "ftp=proxy-f:21;https=proxy-s:8443; http=http://proxy-h:3128/ socks=proxy-k:1080", "");
    EXPECT_EQ(through(each, "https", "service.test"), "proxy-s:8443");
    EXPECT_EQ(through(each, "HTTP", "service.test"), "proxy-h:3128");
    ProxyRules httpOnly = ProxyRules::fromWindowsLists("http=proxy-h:3128;socks=proxy-k:1080", "");
    EXPECT_EQ(through(httpOnly, "https", "service.test"), "direct");
    EXPECT_EQ(httpOnly.ignored(), (std::vector<std::string>{"socks=proxy-k:1080"}));

    // A scheme-less entry serves what has no entry of its own.
    ProxyRules mixed = ProxyRules::fromWindowsLists("https=proxy-s:8443;proxy-a:8080", "");
    EXPECT_EQ(through(mixed, "http", "service.test"), "proxy-a:8080");
    EXPECT_EQ(through(mixed, "https", "service.test"), "proxy-s:8443");

    // Entries that cannot be read are left out, never guessed at.
    ProxyRules broken =
        ProxyRules::fromWindowsLists("https://proxy-t:443;proxy-b:99999;proxy-c:;:8080;[::1]:8080", "");
    EXPECT_TRUE(broken.empty());
    EXPECT_EQ(broken.ignored().size(), 5u);
    EXPECT_TRUE(ProxyRules::fromWindowsLists("", "").empty());
}

TEST(ProxyRulesTest, WindowsBypassListWildcardsLocalNamesAndLoopback) {
    ProxyRules rules =
        ProxyRules::fromWindowsLists("proxy-a:8080", "*.Intranet.test; 10.1.*;updates.test:8000 <local>");
    EXPECT_EQ(through(rules, "https", "www.intranet.TEST"), "direct");
    EXPECT_EQ(through(rules, "https", "intranet.test"), "proxy-a:8080"); // "*." needs a label before it
    EXPECT_EQ(through(rules, "http", "10.1.2.3", 80), "direct");
    EXPECT_EQ(through(rules, "http", "10.10.2.3", 80), "proxy-a:8080");
    EXPECT_EQ(through(rules, "http", "updates.test", 8000), "direct");
    EXPECT_EQ(through(rules, "http", "updates.test", 80), "proxy-a:8080");
    // <local>: a name without a dot; a dotted address is no local name.
    EXPECT_EQ(through(rules, "https", "intranet"), "direct");
    EXPECT_EQ(through(rules, "https", "192.0.2.7"), "proxy-a:8080");

    // Loopback servers are this machine's own: they go directly, as on
    // Windows, unless the list holds "<-loopback>".
    EXPECT_EQ(through(rules, "https", "127.0.0.1"), "direct");
    EXPECT_EQ(through(rules, "https", "127.4.5.6"), "direct");
    EXPECT_EQ(through(rules, "https", "LocalHost"), "direct");
    ProxyRules loopback = ProxyRules::fromWindowsLists("proxy-a:8080", "<-loopback>");
    EXPECT_EQ(through(loopback, "https", "127.0.0.1"), "proxy-a:8080");
    EXPECT_EQ(through(loopback, "https", "localhost"), "proxy-a:8080");
    ProxyRules listed = ProxyRules::fromWindowsLists("proxy-a:8080", "<-loopback>;127.0.0.2");
    EXPECT_EQ(through(listed, "https", "127.0.0.2"), "direct");
}

TEST(ProxyRulesTest, EnvironmentVariablesAndNoProxy) {
    ProxyRules rules =
        ProxyRules::fromEnvironment("http://user:secret@proxy-h:3128/", "proxy-s",
                                    ".intranet.test, 10.0.0.0/8 *.corp.test,192.0.2.7 Exact.Test");
    EXPECT_EQ(through(rules, "http", "updates.test", 80), "proxy-h:3128");
    EXPECT_EQ(through(rules, "https", "service.test"), "proxy-s:80");
    EXPECT_EQ(through(rules, "https", "intranet.test"), "direct");
    EXPECT_EQ(through(rules, "https", "a.b.intranet.test"), "direct");
    EXPECT_EQ(through(rules, "https", "notintranet.test"), "proxy-s:80");
    EXPECT_EQ(through(rules, "https", "www.corp.test"), "direct");
    EXPECT_EQ(through(rules, "https", "10.200.1.1"), "direct");
    EXPECT_EQ(through(rules, "https", "11.0.0.1"), "proxy-s:80");
    EXPECT_EQ(through(rules, "https", "192.0.2.7"), "direct");
    EXPECT_EQ(through(rules, "https", "192.0.2.70"), "proxy-s:80");
    EXPECT_EQ(through(rules, "https", "exact.test"), "direct");
    // Nothing is bypassed that no_proxy does not name, loopback included,
    // as the common tools do.
    EXPECT_EQ(through(rules, "https", "127.0.0.1"), "proxy-s:80");

    // Only a plain HTTP proxy is used; "*" sends every host directly.
    ProxyRules others = ProxyRules::fromEnvironment("socks5://proxy-k:1080", "https://proxy-t:443", "");
    EXPECT_TRUE(others.empty());
    EXPECT_EQ(others.ignored().size(), 2u);
    ProxyRules all = ProxyRules::fromEnvironment("proxy-h:3128", "", "*");
    EXPECT_EQ(through(all, "http", "updates.test", 80), "direct");
    EXPECT_EQ(through(ProxyRules::fromEnvironment("", "", ""), "https", "service.test"), "direct");
}
