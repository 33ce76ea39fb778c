#ifndef DEPCHECK_REPORT_HTML_TEXT_H_
#define DEPCHECK_REPORT_HTML_TEXT_H_

#include <string>
#include <string_view>

// Names come from model files and from the disk, so they are untrusted: a
// name must show as the text it is and never become markup.

namespace depcheck {

// Appends `text` so that it reads as text both between tags and inside a
// quoted attribute value: & < > " ' become character references, a control
// byte or DEL becomes \xNN (as in the text report, so a name cannot break a
// line or hide part of itself), and a text that is not valid UTF-8 shows
// U+FFFD for each bad sequence.
void appendHtmlText(std::string& out, std::string_view text);

// True when appendHtmlText appends `text` as it is: printable ASCII with
// no byte that means something in markup (nearly every name).
bool htmlShowsAsItIs(std::string_view text);

// True when appendHtmlText shows `text` as other characters than its bytes
// (a control byte, DEL or invalid UTF-8): the page then keeps the exact
// bytes beside it.
bool htmlTextAltersBytes(std::string_view text);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_HTML_TEXT_H_
