#pragma once
// The standard output or error stream captured for as long as the object
// lives. A test that leaves early (a failed ASSERT) still ends its capture,
// so the next test's capture can begin: GoogleTest aborts on a capture
// started while another of the same stream is open.
#include <gtest/gtest.h>

#include <string>

class CapturedOutput {
 public:
  enum class Stream { Out, Err };
  explicit CapturedOutput(Stream stream) : stream_(stream) {
    if (stream_ == Stream::Out)
      testing::internal::CaptureStdout();
    else
      testing::internal::CaptureStderr();
  }
  ~CapturedOutput() {
    if (open_) (void)take();
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // What was written since the capture began; the capture ends.
  std::string take() {
    open_ = false;
    return stream_ == Stream::Out ? testing::internal::GetCapturedStdout() : testing::internal::GetCapturedStderr();
  }

 private:
  Stream stream_;
  bool open_ = true;
};

inline CapturedOutput capture_stdout() { return CapturedOutput(CapturedOutput::Stream::Out); }
inline CapturedOutput capture_stderr() { return CapturedOutput(CapturedOutput::Stream::Err); }
