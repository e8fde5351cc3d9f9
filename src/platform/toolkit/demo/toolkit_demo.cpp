// The toolkit's demo: the strip and two floating windows. Idle, it waits for
// events and uses no processor time; SIGTERM or SIGINT close it cleanly.
#include <cstdio>
#include <cstring>

#include "platform/toolkit/demo/demo_app.hpp"
#include "platform/toolkit/toolkit.hpp"

int main(int argc, char** argv) {
  bool tick = argc > 1 && std::strcmp(argv[1], "--tick") == 0;
  auto result = run_toolkit({"Démo de la boîte à outils"}, [tick](UiContext&) {
    auto app = std::make_unique<DemoApp>();
    if (tick) app->after_frame = [](DemoApp&, UiContext& ui) { ui.request_repaint_after(std::chrono::seconds(1)); };
    return app;
  });
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  std::printf("Fermeture propre.\n");
  return 0;
}
