/*
 * Fixes the rules that stand between a page and the shell, as plain functions from input to
 * decision: parsing a bridge message and checking its key, splitting a shell command name,
 * matching window labels to permissions, and judging URLs and navigations. The compiled context,
 * which declares the main window, is checked last. The larger tests walk a table of cases and
 * attach the case's text to a failure, so a new rule is usually one more row. No window is opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell/rules/bridge_message.h"
#include "platform/shell/rules/compiled_context.h"
#include "platform/shell/rules/page_policy.h"
#include "platform/shell/rules/permissions.h"
#include "services/account/feedback_request.h"

namespace lf::shell {
namespace {

TEST(BridgeMessage, AcceptsOnlyMessagesWithTheKey) {
  const std::string key = "k-0123456789abcdef";
  Result<BridgeMessage> good =
      parse_bridge_message(R"({"key":"k-0123456789abcdef","command":"get_app_paths","args":{"a":[1,2]}})", key);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->command, "get_app_paths");
  EXPECT_EQ(good->args, Json::parse(R"({"a":[1,2]})"));

  // Leaving args out is allowed and reads as an empty object, so later code gets an object either
  // way. Args that are present but not an object are refused below.
  Result<BridgeMessage> no_args = parse_bridge_message(R"({"key":"k-0123456789abcdef","command":"x"})", key);
  ASSERT_TRUE(no_args);
  EXPECT_EQ(no_args->args, Json::object());

  // In the first five rows the key is absent, empty, wrong in the case of its last letter, one
  // character short, or a number. All five get the same reason, which does not tell how the key
  // was wrong. The other rows have the right key and lack something else, or are not an object at
  // all.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"({"command":"get_app_paths"})", "not the application's page"},
      {R"({"key":"","command":"get_app_paths"})", "not the application's page"},
      {R"({"key":"k-0123456789abcdeF","command":"get_app_paths"})", "not the application's page"},
      {R"({"key":"k-0123456789abcde","command":"get_app_paths"})", "not the application's page"},
      {R"({"key":7,"command":"get_app_paths"})", "not the application's page"},
      {R"({"key":"k-0123456789abcdef"})", "no command name"},
      {R"({"key":"k-0123456789abcdef","command":""})", "no command name"},
      {R"({"key":"k-0123456789abcdef","command":"x","args":[1]})", "arguments must be an object"},
      {R"(["key"])", "not a JSON object"},
      {"not json", "not a JSON object"},
  };
  for (const auto& [text, reason] : refused) {
    Result<BridgeMessage> message = parse_bridge_message(text, key);
    ASSERT_FALSE(message) << text;
    EXPECT_NE(message.error().detail.find(reason), std::string::npos) << text << " -> " << message.error().detail;
  }
  // Without a key of its own the shell accepts nothing, not even an empty key.
  EXPECT_FALSE(parse_bridge_message(R"({"key":"","command":"x"})", ""));
}

// A key given twice is refused, naming it: the value would keep only the last one.
TEST(BridgeMessage, AKeyGivenTwiceIsRefused) {
  const std::string key = "k-0123456789abcdef";
  // In the first three rows the error names the argument directly below args and then the repeated
  // field: x given twice inside the second element of list is reported as argument list, field x.
  // A repeat at message level has no argument to name and gets the bridge's own text.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"({"key":"k-0123456789abcdef","command":"save_scan","args":{"scan":{"fileCount":1,"fileCount":2}}})",
       "invalid args `scan` for command `save_scan`: duplicate field `fileCount`"},
      {R"({"key":"k-0123456789abcdef","command":"c","args":{"a":1,"a":2}})",
       "invalid args `a` for command `c`: duplicate field `a`"},
      {R"({"key":"k-0123456789abcdef","command":"c","args":{"list":[{"x":1},{"x":2,"x":3}]}})",
       "invalid args `list` for command `c`: duplicate field `x`"},
      {R"({"key":"k-0123456789abcdef","command":"c","command":"d"})", "bridge message refused: a key given twice"},
  };
  for (const auto& [text, reason] : refused) {
    Result<BridgeMessage> message = parse_bridge_message(text, key);
    ASSERT_FALSE(message) << text;
    EXPECT_EQ(message.error().detail, reason) << text;
  }
  // The same key in different objects is no repeat.
  EXPECT_TRUE(parse_bridge_message(R"({"key":"k-0123456789abcdef","command":"c","args":{"a":{"x":1},"b":{"x":1}}})", key));
}

TEST(BridgeMessage, SplitsShellCommandNames) {
  auto http = parse_shell_command("plugin:http|fetch_send");
  ASSERT_TRUE(http);
  EXPECT_EQ(http->facility, "http");
  EXPECT_EQ(http->operation, "fetch_send");
  // Both parts must be non-empty and the prefix is case-sensitive. get_app_paths has no prefix at
  // all, so it is not a shell command.
  for (const char* name : {"get_app_paths", "plugin:http", "plugin:|x", "plugin:http|", "Plugin:http|x"}) {
    EXPECT_FALSE(parse_shell_command(name)) << name;
  }
}

TEST(Permissions, LabelPatterns) {
  EXPECT_TRUE(label_matches("main", "main"));
  EXPECT_FALSE(label_matches("main", "main-2"));
  EXPECT_TRUE(label_matches("reader-*", "reader-book1"));
  // The star may stand for nothing, but the text before it, hyphen included, must be there from
  // the start.
  EXPECT_TRUE(label_matches("reader-*", "reader-"));
  EXPECT_FALSE(label_matches("reader-*", "reader"));
  EXPECT_FALSE(label_matches("reader-*", "xreader-1"));
}

TEST(Permissions, WindowLabelsDecideShellOperations) {
  struct Case {
    const char* label;
    const char* facility;
    const char* operation;
    bool allowed;
  };
  // The same operation can go either way with the label: http fetch is granted to main and refused
  // to other.
  const std::vector<Case> cases = {
      {"main", "http", "fetch", true},
      {"rep-paragraphs-view", "http", "fetch_read_body", true},
      {"rep-topics-x", "event", "emit", true},
      {"reader-abc", "event", "listen", true},
      {"code-abc", "webview", "create_webview_window", true},
      {"project-map-abc", "window", "unminimize", true},
      {"pdf-export-1", "dialog", "confirm", true},
      {"main", "store", "set", true},
      {"main", "opener", "open_url", true},
      // A label no set names may call only the application's own commands.
      {"other", "http", "fetch", false},
      {"other", "event", "emit", false},
      {"automation-1", "dialog", "message", false},
      {"", "event", "emit", false},
      // What no set grants, for any window.
      {"main", "window", "close", false},
      {"main", "window", "hide", false},
      {"main", "window", "set_position", false},
      {"main", "window", "set_size", false},
      {"main", "updater", "check", false},
      {"main", "webview-context-menu", "anything", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell_command_allowed(c.label, c.facility, c.operation), c.allowed)
        << c.label << " " << c.facility << "." << c.operation;
  }
  EXPECT_EQ(permission_error("other", "http", "fetch"),
            "http.fetch not allowed on window \"other\": no permission set grants it");
}

TEST(PagePolicy, Urls) {
  EXPECT_TRUE(is_app_url("lanternfly://app/index.html?view=reader"));
  EXPECT_TRUE(is_app_url("lanternfly://app"));
  EXPECT_FALSE(is_app_url("lanternfly://application/index.html"));
  EXPECT_FALSE(is_app_url("lanternfly://app.evil/index.html"));
  EXPECT_FALSE(is_app_url("http://127.0.0.1/lanternfly://app/"));
  // The scheme comes back in lower case, and a colon after a slash does not end a scheme, so a
  // relative path gives empty text.
  EXPECT_EQ(url_scheme("HTTPS://x"), "https");
  EXPECT_EQ(url_scheme("mailto:a@b"), "mailto");
  EXPECT_EQ(url_scheme("/relative:path"), "");
  EXPECT_EQ(url_scheme("no-scheme"), "");
}

TEST(PagePolicy, LinkClicksAndNavigations) {
  // The base case is a plain click: button 1 is the left one, 2 the middle one. The blocks below
  // change a few fields of it, so what a block sets is the reason for its outcome.
  auto click = [](std::string url) {
    NavigationRequest request;
    request.url = std::move(url);
    request.link_click = true;
    request.mouse_button = 1;
    return request;
  };
  using D = NavigationDecision;
  struct Case {
    const char* what;
    NavigationRequest request;
    D expected;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, NavigationRequest request, D expected) {
    cases.push_back({what, std::move(request), expected});
  };
  {
    auto r = click("https://example.com/a");
    r.new_window = true;
    add("_blank https link", r, D::OpenExternally);
  }
  {
    auto r = click("https://example.com/a");
    r.ctrl = true;
    add("ctrl-click", r, D::OpenExternally);
  }
  {
    // mailto and tel links go outside just as https ones do; the file link further down does not.
    auto r = click("mailto:someone@example.com");
    r.shift = true;
    add("shift-click mailto", r, D::OpenExternally);
  }
  {
    auto r = click("tel:+4912345");
    r.new_window = true;
    add("_blank tel", r, D::OpenExternally);
  }
  add("plain click leaving the app", click("https://example.com/a"), D::OpenExternally);
  {
    auto r = click("https://example.com/a");
    r.new_window = true;
    // Meta or Alt with the click cancels the hand-over to an outside program, and the app's own
    // view may not go there, so what is left is Block.
    r.meta = true;
    add("_blank with Meta is left to the page, which may not leave", r, D::Block);
  }
  {
    auto r = click("https://example.com/a");
    r.ctrl = true;
    r.alt = true;
    add("ctrl-click with Alt", r, D::Block);
  }
  {
    auto r = click("https://example.com/a");
    r.mouse_button = 2;
    r.new_window = true;
    add("middle button", r, D::Block);
  }
  {
    auto r = click("file:///etc/hostname");
    r.new_window = true;
    add("_blank file link", r, D::Block);
  }
  {
    auto r = click("lanternfly://app/index.html?view=reader");
    r.new_window = true;
    add("_blank own page", r, D::Block);
  }
  add("own page", click("lanternfly://app/index.html?view=code"), D::Allow);
  {
    // No click is behind this request: link_click is not set, so an outside address is blocked and
    // not opened externally.
    NavigationRequest r;
    r.url = "https://evil.example/";
    add("script navigation away", r, D::Block);
  }
  {
    NavigationRequest r;
    r.url = "javascript:alert(1)";
    add("javascript url", r, D::Block);
  }
  {
    NavigationRequest r;
    r.url = "lanternfly://app/index.html";
    add("reload of own page", r, D::Allow);
  }
  {
    NavigationRequest r;
    // Under automation a navigation without a click may go to a foreign address, since a test
    // driver moves the view this way. The next case shows that a click keeps the normal rule.
    r.url = "http://127.0.0.1:9/foreign";
    r.automation = true;
    add("driver navigation under automation", r, D::Allow);
  }
  {
    auto r = click("file:///etc/passwd");
    r.automation = true;
    add("link click under automation still follows the rule", r, D::Block);
  }
  for (const Case& c : cases) EXPECT_EQ(decide_navigation(c.request), c.expected) << c.what;
}

TEST(CompiledContext, DeclaresTheMainWindow) {
  CompiledContext context = build_compiled_context({}, {});
  // ASSERT because windows[0] below would be out of range on an empty list.
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowConfig& main = context.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Lanternfly");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 960);
  EXPECT_EQ(main.min_height, 640);
  EXPECT_EQ(context.identity.identifier, "com.lanternfly.app");
  EXPECT_EQ(context.identity.version, application_version()) << "one version, the build's";
}

}  // namespace
}  // namespace lf::shell
