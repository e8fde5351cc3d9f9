// The binding of the App's window registry to the windows: a row left
// unbound would silently draw an empty window.
#include "main/window_binding.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WindowBinding, EveryRowDrawsAndOnlyTheVfoAndScopeWindowsTakeInput) {
  const WindowContents& contents = station_window_contents();
  for (std::size_t row = 0; row < floating_window_count; ++row) {
    const auto r = static_cast<WindowRow>(row);
    EXPECT_NE(contents.content[row], nullptr) << floating_window_table[row].id_text;
    EXPECT_EQ(contents.input[row] != nullptr, r == WindowRow::Vfo || r == WindowRow::Scope)
        << floating_window_table[row].id_text;
  }
  EXPECT_NE(contents.theme, nullptr);
  EXPECT_NE(contents.top_bar, nullptr);
  EXPECT_NE(contents.desktop, nullptr);
}

}  // namespace
