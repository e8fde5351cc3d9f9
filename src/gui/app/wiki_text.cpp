/*
 * Reads the mini-wiki file whole and accepts it only when every read succeeded and the bytes are
 * valid UTF-8. Start-up loading falls back to the built-in text and writes that text to disk only
 * when fopen reported the file absent, so an existing but unreadable or non-UTF-8 file is never
 * overwritten.
 */
#include "gui/app/wiki_text.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/utf8.hpp"

const std::string_view default_info_text = R"wiki(============================================================
              ZORVANE - MINI WIKI (MULTI-POSTES)
============================================================
Fichier info.txt éditable.

1. CONFIGURATION INITIALE : Ouvrez "📂 Menu Principal -> ⚙ Paramètres de Communication". Choisissez votre modèle d'Icom (IC-7300, IC-705, IC-9700, IC-7100, IC-7610), son port COM et connectez.
2. CONTRÔLE VFO : Molette ou Saisie en MHz, flèches clavier pour fréquence/pas (STEP). Gère la HF, VHF et UHF jusqu'à 1.3 GHz selon le poste.
3. PTT : Barre d'espace active l'émission si la souris est sur l'app. TX LOCK active le Toggle PTT.
4. BASES DE DONNÉES : SQL local + EiBi Space, synchro stations probables automatique à l'heure UTC.
5. BACKUPS : Sauvegardes de vos configurations et de vos mémoires complètes au format CSV.
)wiki";

namespace {

struct FileCloser {
  // Closes the file on every return path, including the early ones in read_text_file.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

enum class ReadFailure { Missing, Unusable };

struct ReadOutcome {
  std::optional<std::string> text;
  ReadFailure failure = ReadFailure::Unusable;
};

ReadOutcome read_text_file(const char* name) {
  // Cleared first so a stale ENOENT from an earlier call cannot mark a file that failed for
  // another reason as missing.
  errno = 0;
  File file(std::fopen(name, "rb"));
  if (!file) return {std::nullopt, errno == ENOENT ? ReadFailure::Missing : ReadFailure::Unusable};
  std::string bytes;
  char chunk[16384];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
  // A read error or invalid UTF-8 gives the default outcome: no text, failure Unusable.
  if (std::ferror(file.get()) || !is_valid_utf8(bytes)) return {};
  return {std::move(bytes)};
}

}  // namespace

// Drops the failure kind; callers learn only whether text came back.
std::optional<std::string> read_wiki_file() { return read_text_file(wiki_file_name).text; }

std::string load_wiki_text_at_start() {
  ReadOutcome outcome = read_text_file(wiki_file_name);
  if (outcome.text) return std::move(*outcome.text);
  if (outcome.failure == ReadFailure::Missing) {
    // A failed write leaves only the text on screen.
    if (File file(std::fopen(wiki_file_name, "wb")); file)
      std::fwrite(default_info_text.data(), 1, default_info_text.size(), file.get());
  }
  return std::string(default_info_text);
}
