#include "report/html_text.h"

#include <gtest/gtest.h>

#include <string>

#include "report/json_writer.h"

namespace depcheck {

namespace {

TEST(HtmlTextTest, Table) {
  struct Case {
    std::string text;
    std::string html;
    bool altersBytes;
  };
  const Case cases[] = {
      {"textures\\hull.mip", "textures\\hull.mip", false},
      {"<img src=x onerror=alert(1)>.mip", "&lt;img src=x onerror=alert(1)&gt;.mip", false},
      {"a\"b'c&d.mip", "a&quot;b&#39;c&amp;d.mip", false},
      {"&amp;.mip", "&amp;amp;.mip", false},
      {"caf\xC3\xA9.mip", "caf\xC3\xA9.mip", false},
      {"caf\xE9.mip", "caf\xEF\xBF\xBD.mip", true},
      {"<\xFF>", "&lt;\xEF\xBF\xBD&gt;", true},
      {"line\nbreak\x7F.mip", "line\\x0abreak\\x7f.mip", true},
      {std::string("nul\0.mip", 8), "nul\\x00.mip", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    std::string html;
    appendHtmlText(html, c.text);
    EXPECT_EQ(html, c.html) << hexBytes(c.text);
    EXPECT_EQ(htmlTextAltersBytes(c.text), c.altersBytes) << hexBytes(c.text);
  }
}

// The short way for plain names: a text said to show as it is keeps its
// bytes and needs no data-hex, and for every single byte, alone and inside
// a name, it is said exactly when that holds (a valid UTF-8 text beyond
// ASCII goes the long way, where it is kept as well).
TEST(HtmlTextTest, ShownAsItIsOnlyWhenNothingChanges) {
  for (int byte = 0; byte < 256; ++byte) {
    for (const std::string& text : {std::string(1, static_cast<char>(byte)),
                                    "hull" + std::string(1, static_cast<char>(byte)) + ".mip"}) {
      std::string html;
      appendHtmlText(html, text);
      const bool unchanged = html == text && !htmlTextAltersBytes(text);
      EXPECT_EQ(htmlShowsAsItIs(text), unchanged) << hexBytes(text);
    }
  }
  EXPECT_TRUE(htmlShowsAsItIs(""));
  EXPECT_FALSE(htmlShowsAsItIs("caf\xC3\xA9.mip"));
}

// Whatever the bytes, the text can close no tag, open none and end no
// quoted attribute, and it is valid UTF-8.
TEST(HtmlTextTest, EveryByteIsSafe) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::string html;
  appendHtmlText(html, all + all);
  EXPECT_EQ(html.find_first_of("<>\"'"), std::string::npos);
  EXPECT_TRUE(isValidUtf8(html));
  for (size_t at = html.find('&'); at != std::string::npos; at = html.find('&', at + 1)) {
    const std::string rest = html.substr(at, 6);
    EXPECT_TRUE(rest.rfind("&amp;", 0) == 0 || rest.rfind("&lt;", 0) == 0 ||
                rest.rfind("&gt;", 0) == 0 || rest.rfind("&quot;", 0) == 0 ||
                rest.rfind("&#39;", 0) == 0)
        << rest;
  }
}

}  // namespace

}  // namespace depcheck
