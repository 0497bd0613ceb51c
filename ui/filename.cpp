// Completing a typed file name from its folder, and the last name used.
#include "ui/filename.h"

#include <vector>

#include "platform/dos.h"
#include "platform/font.h"
#include "platform/startgraph.h"
#include "ui/status.h"

static std::string LastName;  // CP866, the last name given to Чтение or Запись
static int MatchesShown = 0;  // the status line holds a list of matches

void RememberFileName(const std::string& cp866name) { LastName = cp866name; }

void RememberNativeFileName(const char* name) {
  std::string cp866 = Utf8ToCp866(name);
  // A name spelt differently would name another file: Up then offers none.
  LastName = Cp866ToUtf8(cp866.c_str()) == name ? cp866 : "";
}

const std::string& LastFileName() { return LastName; }

// As many of the names as fit on the status line, one blank between two.
static void ShowMatches(const std::vector<std::string>& matches) {
  size_t room = static_cast<size_t>((ScreenMaxX - 3) / CharWidth);
  std::string line;
  for (const std::string& m : matches) {
    size_t length = line.size() + (line.empty() ? 0 : 1) + m.size();
    if (length > room) break;
    if (!line.empty()) line += ' ';
    line += m;
  }
  ShowStatus(line.c_str());
  MatchesShown = 1;
}

void ClearFileNameMatches() {
  if (MatchesShown) ClearStatus();
  MatchesShown = 0;
}

std::string CompleteFileName(const std::string& typed, int listMatches) {
  size_t slash = typed.rfind('/');
  std::string folder = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
  std::string part = slash == std::string::npos ? typed : typed.substr(slash + 1);
  std::vector<std::string> names;
  if (ListFolder(folder.c_str(), &names) != 0) return typed;
  std::vector<std::string> matches;
  for (const std::string& name : names) {
    // Hidden names only for a part that asks for them.
    if (name[0] == '.' && (part.empty() || part[0] != '.')) continue;
    if (name.compare(0, part.size(), part) != 0) continue;
    // A folder is offered with its "/", so that completing it leads into it.
    matches.push_back(IsFolder((folder + name).c_str()) ? name + "/" : name);
  }
  if (matches.empty()) return typed;
  std::string common = matches[0];
  for (const std::string& m : matches) {
    size_t same = 0;
    while (same < common.size() && same < m.size() && common[same] == m[same]) ++same;
    common.resize(same);
  }
  if (listMatches && matches.size() > 1) ShowMatches(matches);
  return folder + common;
}
