#include "tests/support.h"

#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <grp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/font.h"

std::string MakeTempDir() {
  char pattern[] = "/tmp/zerik-test-XXXXXX";
  char* made = mkdtemp(pattern);
  return made ? std::string(made) : std::string("/tmp");
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Cp866(const std::string& utf8) { return Utf8ToCp866(utf8); }

RunResult RunZerik(const std::string& script, const std::vector<std::string>& env,
                   const std::string& dir, int timeoutSeconds) {
  RunResult r;
  r.dir = dir.empty() ? MakeTempDir() : dir;
  std::string scriptPath = r.dir + "/session.zs";
  WriteFileBytes(scriptPath, script);
  std::string outPath = r.dir + "/.stdout", errPath = r.dir + "/.stderr";
  // Another user may not reach the build tree: it then runs a copy of the program in the directory.
  std::string program = ZERIK_BINARY;
  for (const std::string& kv : env)
    if (kv.compare(0, 5, "@uid=") == 0) {
      program = r.dir + "/.zerik";
      WriteFileBytes(program, ReadFileBytes(ZERIK_BINARY));
      chmod(program.c_str(), 0755);
    }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(r.dir.c_str()) != 0) _exit(127);
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(o, 1); dup2(e, 2); dup2(in, 0);
    for (const std::string& kv : env) {
      if (kv.compare(0, 5, "@uid=") == 0) {
        // Run as another user: a root test process cannot see what a user may not read.
        uid_t uid = static_cast<uid_t>(atoi(kv.c_str() + 5));
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(126);
        continue;
      }
      size_t eq = kv.find('=');
      std::string name = kv.substr(0, eq), value = kv.substr(eq + 1);
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    execl(program.c_str(), program.c_str(), "--script", scriptPath.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  time_t start = time(nullptr);
  for (;;) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (time(nullptr) - start > timeoutSeconds) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(2000);
  }
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
  else r.status = -1;
  r.out = ReadFileBytes(outPath);
  r.err = ReadFileBytes(errPath);
  return r;
}

int Image::CountSet(int left, int top, int right, int bottom) const {
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (x >= 0 && y >= 0 && x < width && y < height) n += At(x, y);
  return n;
}

bool ReadPng(const std::string& path, Image* image) {
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_GRAY;
  image->width = static_cast<int>(img.width);
  image->height = static_cast<int>(img.height);
  image->grey.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, image->grey.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  return true;
}

std::string MenuClick(int row) {
  return "pixel 50 " + std::to_string(16 * row + 8) + "\npress\nrelease\n";
}

std::string Drag(int x1, int y1, int x2, int y2) {
  return "mouse " + std::to_string(x1) + " " + std::to_string(y1) + "\npress\nmouse " +
         std::to_string(x2) + " " + std::to_string(y2) + "\nrelease\n";
}

#include "app/zerik.h"
#include "platform/backend.h"
#include "platform/platform.h"

bool TextAt(const Image& image, int x, int bottom, const std::string& cp866) {
  std::string error;
  if (!FontsLoaded() && !LoadFonts(&error)) return false;
  for (size_t i = 0; i < cp866.size(); ++i) {
    const uint8_t* g = Glyph8(static_cast<uint8_t>(cp866[i]));
    for (int gy = 0; gy < 8; ++gy)
      for (int gx = 0; gx < 8; ++gx) {
        int px = x + static_cast<int>(i) * 8 + gx, py = bottom - 7 + gy;
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) return false;
        int want = (g[gy] & (0x80 >> gx)) ? 1 : 0;
        if (image.At(px, py) != want) return false;
      }
  }
  return true;
}

void StartHeadless(const std::string& script) {
  std::string error;
  if (!PlatformStartHeadless(script, &error)) {
    fprintf(stderr, "headless start: %s\n", error.c_str());
    exit(3);
  }
  StartEditor();
}

Image ScreenImage() {
  std::string pixels;
  Image image;
  RenderScreen(&pixels, &image.width, &image.height);
  image.grey.assign(pixels.begin(), pixels.end());
  return image;
}
