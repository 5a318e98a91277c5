// LoadIconA and the pictures of the program's resources as GDK pictures.
#include "platform/window/dib_image.h"
#include "platform/window/window_system.h"

struct IconRecord {
  GdkPixbuf* pixbuf;
};

namespace {

constexpr int ICON_SIDE = 32;  // the size LoadIcon asks for: the system's large icon
constexpr int MAX_LOADED_ICONS = 16;

// The icons loaded by number: LoadIcon gives the same icon each time.
struct LoadedIcon {
  uintptr_t number;
  HICON icon;
};
LoadedIcon loadedIcons[MAX_LOADED_ICONS];
int loadedIconCount = 0;

void FreePixels(guchar* pixels, gpointer) { g_free(pixels); }

GdkPixbuf* PixbufOfImage(const RgbaImage& image) {
  guchar* pixels = static_cast<guchar*>(g_memdup2(image.pixels.data(), image.pixels.size()));
  return gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                  image.width * RGBA_BYTES, FreePixels, nullptr);
}

GdkPixbuf* PixbufOfPng(const uint8_t* bytes, size_t size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  bool read = gdk_pixbuf_loader_write(loader, bytes, size, nullptr);
  read = gdk_pixbuf_loader_close(loader, nullptr) && read;
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// The bytes of resource `name` of `type`, or null.
const uint8_t* ResourceBytes(HINSTANCE instance, LPCSTR name, LPCSTR type, size_t* size) {
  HRSRC found = FindResourceA(instance, name, type);
  *size = SizeofResource(instance, found);
  return found == nullptr ? nullptr : static_cast<const uint8_t*>(LockResource(LoadResource(instance, found)));
}

// The icon of the group's image nearest the large icon's size, or null.
HICON LoadIconImage(HINSTANCE instance, LPCSTR name) {
  size_t size = 0;
  const uint8_t* group = ResourceBytes(instance, name, RT_GROUP_ICON, &size);
  uint16_t number = ChooseIconImage(group, size, ICON_SIDE);
  const uint8_t* bytes = number == 0 ? nullptr : ResourceBytes(instance, MAKEINTRESOURCEA(number), RT_ICON, &size);
  if (bytes == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  RgbaImage image;
  if (IsPngImage(bytes, size)) pixbuf = PixbufOfPng(bytes, size);
  else if (ReadIconImage(bytes, size, &image)) pixbuf = PixbufOfImage(image);
  return pixbuf == nullptr ? nullptr : new IconRecord{pixbuf};
}

}  // namespace

GdkPixbuf* LoadBitmapPixbuf(HINSTANCE instance, uint16_t number) {
  size_t size = 0;
  const uint8_t* bytes = ResourceBytes(instance, MAKEINTRESOURCEA(number), RT_BITMAP, &size);
  RgbaImage image;
  return ReadBitmapResource(bytes, size, &image) ? PixbufOfImage(image) : nullptr;
}

// Icons stay loaded for the life of the program, as the shared icons that
// LoadIcon gives on Windows.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  uintptr_t number = IS_INTRESOURCE(name) ? reinterpret_cast<uintptr_t>(name) : 0;
  for (int k = 0; k < loadedIconCount; k++)
    if (number != 0 && loadedIcons[k].number == number) return loadedIcons[k].icon;
  HICON icon = LoadIconImage(instance, name);
  if (icon != nullptr && number != 0 && loadedIconCount < MAX_LOADED_ICONS) loadedIcons[loadedIconCount++] = {number, icon};
  return icon;
}

GdkPixbuf* IconPixbuf(HICON icon) { return icon == nullptr ? nullptr : icon->pixbuf; }
