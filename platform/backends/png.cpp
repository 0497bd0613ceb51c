// Screen shots as PNG files of one bit a pixel: 0 black, 1 white.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/backends/png.h"

static void PngError(png_structp png, png_const_charp message) {
  std::string* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  longjmp(png_jmpbuf(png), 1);
}

static void PngWarning(png_structp, png_const_charp) {}

// Everything that libpng may jump out of; no object with a destructor lives here.
static bool WriteImage(FILE* file, const uint8_t* bits, int width, int height, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Shots are for tests and bug reports: speed over size.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    size_t bytes = static_cast<size_t>(width + 7) / 8;
    for (int y = 0; y < height; ++y) png_write_row(png, bits + static_cast<size_t>(y) * bytes);
    png_write_end(png, nullptr);
    ok = true;
  } else if (error->empty()) {
    *error = "cannot set up the PNG writer";
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

bool WritePng(const char* path, const uint8_t* bits, int width, int height, std::string* error) {
  FILE* file = fopen(path, "wb");
  if (!file) {
    *error = strerror(errno);
    return false;
  }
  bool ok = WriteImage(file, bits, width, height, error);
  if (fclose(file) != 0 && ok) {
    *error = strerror(errno);
    ok = false;
  }
  return ok;
}
