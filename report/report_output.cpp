#include "report/report_output.h"

#include "platform/report_file.h"

namespace depcheck {

void ReportOutput::flush() {
  if (error_.empty()) file_->write(buffer_.data(), buffer_.size(), error_);
  buffer_.clear();
}

bool ReportOutput::finish(std::string& error) {
  if (file_ != nullptr) flush();
  if (error_.empty()) return true;
  error = error_;
  return false;
}

}  // namespace depcheck
