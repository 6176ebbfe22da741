// A build-time tool: turns a .ico file into a PNG with its transparency, for the desktop icon.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceFree>;

int Fail(const char* what, const char* file) {
  std::fprintf(stderr, "riddled_icon_png: %s %s: %s\n", what, file, SDL_GetError());
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: riddled_icon_png ICON.ico OUTPUT.png\n");
    return EXIT_FAILURE;
  }
  SDL_RWops* in = SDL_RWFromFile(argv[1], "rb");
  if (!in) {
    return Fail("cannot open", argv[1]);
  }
  // The loader leaves the stream open, so it is closed here on both paths.
  SurfaceHandle decoded(IMG_LoadICO_RW(in));
  SDL_RWclose(in);
  if (!decoded) {
    return Fail("cannot decode", argv[1]);
  }
  // 32-bit with alpha, so the transparent pixels around the hole stay transparent in the PNG.
  SurfaceHandle argb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) {
    return Fail("cannot convert", argv[1]);
  }
  if (IMG_SavePNG(argb.get(), argv[2]) != 0) {
    return Fail("cannot write", argv[2]);
  }
  return EXIT_SUCCESS;
}
