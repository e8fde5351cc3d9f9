#pragma once
// Runs a test in a fresh temporary folder as its working directory.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

class TempDir {
 public:
  TempDir() : old_(std::filesystem::current_path()) {
    // A new folder of a random name; create_directory fails on one that exists.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; path_.empty(); ++attempt) {
      if (attempt == 100) throw std::runtime_error("no temporary folder could be made");
      auto candidate = std::filesystem::temp_directory_path() / ("station-test-" + std::to_string(random() % 100000000));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    std::filesystem::current_path(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};
