#ifndef DEPCHECK_REPORT_HTML_ASSETS_H_
#define DEPCHECK_REPORT_HTML_ASSETS_H_

// The style and the script that every HTML report carries inline. Neither
// names a URL or loads anything.
extern const char kHtmlStyle[];
extern const char kHtmlScript[];

#endif  // DEPCHECK_REPORT_HTML_ASSETS_H_
