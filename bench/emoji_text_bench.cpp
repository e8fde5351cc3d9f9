// The emoji mapping runs for every label of every frame: the cost of a text
// already seen, and of one seen for the first time.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/toolkit/emoji_text.hpp"

static void BM_EmojiTextSeen(benchmark::State& state) {
  const std::string text = "📋 Bandes, Mémoires & Base EiBi";
  emoji_text(text);
  for (auto _ : state) benchmark::DoNotOptimize(emoji_text(text).data());
}
BENCHMARK(BM_EmojiTextSeen);

static void BM_EmojiTextNew(benchmark::State& state) {
  std::string text = "⚠️ Fichier introuvable : samples/appel_00000.mp3";
  std::size_t n = 0;
  for (auto _ : state) {
    text[text.size() - 5] = static_cast<char>('0' + n % 10);
    text[text.size() - 6] = static_cast<char>('0' + n / 10 % 10);
    text[text.size() - 7] = static_cast<char>('0' + n / 100 % 10);
    ++n;
    benchmark::DoNotOptimize(emoji_text(text).data());
    if (n % 1000 == 0) trim_emoji_text_cache(0);
  }
}
BENCHMARK(BM_EmojiTextNew);
