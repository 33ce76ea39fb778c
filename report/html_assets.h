#ifndef DEPCHECK_REPORT_HTML_ASSETS_H_
#define DEPCHECK_REPORT_HTML_ASSETS_H_

namespace depcheck {

// The style and the script that every HTML report carries inline. Neither
// names a URL or loads anything.
extern const char kHtmlStyle[];
extern const char kHtmlScript[];

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_HTML_ASSETS_H_
