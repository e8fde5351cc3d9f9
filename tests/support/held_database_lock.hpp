#pragma once
// Another program's exclusive lock on "memories.db" in the working directory,
// as a database browser left open on it holds one: in rollback-journal mode,
// nobody else can read or write until it is let go.
#include <gtest/gtest.h>

#include "database/store.hpp"

class HeldDatabaseLock {
 public:
  HeldDatabaseLock() {
    auto db = open_db();
    EXPECT_TRUE(db) << db.error();
    if (!db) return;
    db_ = std::move(*db);
    EXPECT_TRUE(exec(db_, "PRAGMA journal_mode = DELETE"));
    held_ = exec(db_, "BEGIN EXCLUSIVE").has_value();
    EXPECT_TRUE(held_);
  }
  ~HeldDatabaseLock() { release(); }
  HeldDatabaseLock(const HeldDatabaseLock&) = delete;
  HeldDatabaseLock& operator=(const HeldDatabaseLock&) = delete;

  void release() {
    if (held_) {
      EXPECT_TRUE(exec(db_, "COMMIT"));
    }
    held_ = false;
  }

 private:
  DbConnection db_;
  bool held_ = false;
};
