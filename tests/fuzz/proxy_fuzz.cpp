// The proxy's handling of what a second program sends, in arbitrary chunks
// mixed with the radio's reports: its buffer stays bounded, each frame
// addressed to the emulated radio gets exactly one well-formed answer, and the
// only commands forwarded are in-range frequencies and PTT.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "comm/civ.hpp"
#include "comm/proxy_emulator.hpp"
#include "fuzz/civ_reference.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t model = input.ConsumeIntegralInRange<std::uint8_t>(0, radio_model_count - 1);
  const std::uint8_t address = civ_address_table[model];
  const std::uint64_t top = max_frequency(static_cast<RadioModel>(model));
  ProxyEmulator proxy(address);
  std::vector<std::uint8_t> reference_buffer;

  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      // Reports as the reply parser gives them: in-range frequencies, modes of
      // the table, a filter byte from inside a frame (never its end byte).
      case 0:
        proxy.on_event(RadioEvent::Frequency{input.ConsumeIntegralInRange<std::uint64_t>(min_frequency_hz, top)});
        continue;
      case 1: {
        constexpr std::uint8_t modes[] = {0, 1, 2, 3, 5};
        const std::uint8_t mode = modes[input.ConsumeIntegralInRange<int>(0, 4)];
        const std::uint8_t filter = input.ConsumeIntegralInRange<std::uint8_t>(0, 0xFC);
        proxy.on_event(RadioEvent::Mode{mode, filter, input.ConsumeBool()});
        continue;
      }
      default:
        break;
    }
    const std::vector<std::uint8_t> chunk =
        input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(1, 1100));

    // What the rules say: the oldest bytes beyond the limit go, then the frames are cut.
    reference_buffer.insert(reference_buffer.end(), chunk.begin(), chunk.end());
    if (reference_buffer.size() > proxy_buffer_limit)
      reference_buffer.erase(reference_buffer.begin(),
                             reference_buffer.end() - static_cast<std::ptrdiff_t>(proxy_buffer_limit));
    std::size_t addressed = 0;
    if (reference_buffer.size() >= 2)
      for (const Frame& f : reference_frames(reference_buffer))
        addressed += f.size() > 5 && f[2] == address && f[3] == civ_controller;

    std::size_t replies = 0;
    std::size_t forwarded = 0;
    std::size_t acks = 0;
    proxy.on_bytes(
        chunk,
        [&](RadioCommand command) {
          ++forwarded;
          if (const auto* f = std::get_if<RadioCommand::SetFrequency>(&command.value)) {
            FUZZ_CHECK(f->hz >= min_frequency_hz && f->hz <= top, "forwarded frequency out of range");
          } else if (const auto* p = std::get_if<RadioCommand::SetPtt>(&command.value)) {
            FUZZ_CHECK(p->on <= 1, "PTT value other than 0 or 1");
          } else {
            FUZZ_CHECK(false, "a command other than frequency or PTT was forwarded");
          }
        },
        [&](std::span<const std::uint8_t> r) {
          ++replies;
          FUZZ_CHECK(r.size() >= 6 && r[0] == 0xFE && r[1] == 0xFE && r[2] == civ_controller && r[3] == address &&
                         r.back() == 0xFD,
                     "reply is no frame from the radio to the controller");
          for (std::size_t i = 2; i + 1 < r.size(); ++i) FUZZ_CHECK(r[i] != 0xFD, "reply holds an inner end byte");
          FUZZ_CHECK(r[4] == 0x03 || r[4] == 0x04 || r[4] == civ_ok, "reply to an unknown command");
          acks += r[4] == civ_ok;
        });

    FUZZ_CHECK(proxy.receive_buffer().size() <= proxy_buffer_limit, "proxy buffer beyond its limit");
    FUZZ_CHECK(proxy.receive_buffer() == reference_buffer, "proxy buffer differs from the framing rules");
    FUZZ_CHECK(replies == addressed, "not one answer per frame addressed to the radio");
    FUZZ_CHECK(forwarded <= acks, "a command forwarded without its acknowledgement");
  }
  return 0;
}
