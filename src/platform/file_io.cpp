#include "platform/file_io.hpp"

// What the replacement does with its members alone, the same on both systems.

FileReplacement::FileReplacement(FileReplacement&& o) noexcept
    : target_(std::move(o.target_)), temporary_(std::move(o.temporary_)), fd_(o.fd_), failed_(o.failed_) {
  o.fd_ = -1;
}

FileReplacement& FileReplacement::operator=(FileReplacement&& o) noexcept {
  if (this != &o) {
    abandon();
    target_ = std::move(o.target_);
    temporary_ = std::move(o.temporary_);
    fd_ = o.fd_;
    failed_ = o.failed_;
    o.fd_ = -1;
  }
  return *this;
}

FileReplacement::~FileReplacement() { abandon(); }
