// Screen shots as 8-bit grey PNG files.
#include <png.h>

#include <cstring>

#include "platform/backend.h"

bool WritePng(const char* path, const uint8_t* grey, int width, int height, std::string* error) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GRAY;
#ifdef PNG_IMAGE_FLAG_FAST
  image.flags |= PNG_IMAGE_FLAG_FAST;  // shots are for tests and bug reports: speed over size
#endif
  if (!png_image_write_to_file(&image, path, 0, grey, width, nullptr)) {
    *error = image.message;
    return false;
  }
  return true;
}
