// Images: client-side pictures in the display's pixel format with an optional 1-bit transparency
// mask, decoded from Windows bitmap data in memory or in a file; the process-wide registry of named
// images with the built-in icons; and an index-keyed image list. The canvas draws images with
// DrawImage and DrawImagePart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/component.h"

struct _XImage;

// A picture. Colour images hold 4 bytes per pixel (the display's pixel value, least significant
// byte first), rows without padding; monochrome images and masks hold 1 bit per pixel, rows of
// ceil(Width / 32) * 4 bytes, most significant bit leftmost. Mask bit 1 means the pixel is drawn.
class TGFXIMAGE : public TOBJECT {
public:
  TGFXIMAGE();
  ~TGFXIMAGE() override;
  TGFXIMAGE(const TGFXIMAGE &) = delete;
  TGFXIMAGE &operator=(const TGFXIMAGE &) = delete;

  void FreeImage();
  // Both leave the image empty for a width or height below 1; the content is zero.
  void AllocImage(int32_t width, int32_t height);
  void AllocImageMono(int32_t width, int32_t height);
  // A new, zeroed mask of the image's size; nothing for an empty image.
  void AllocMask();
  // Masks out every pixel of the colour at (x, y); a negative x or y means the last column or
  // row, as does a position outside the image. Nothing for a monochrome image.
  void CreateMaskFromColor(int32_t x, int32_t y);
  // Complements every byte of the pixels and of the mask.
  void Invert();
  // Bad or truncated data leaves the image empty; an unsupported bit depth writes a diagnostic
  // line and leaves a blank image of the declared size.
  void LoadFromBMPData(const void *data, size_t size);
  // Throws EGFXIMAGEFILE when the file is missing or unreadable, and when memory runs out.
  void LoadFromFile(const std::string &fileName);

  // The X image records describing ImageData and MaskData, for the canvas.
  _XImage *GetXImage() const { return XImg.get(); }
  _XImage *GetXImageMask() const { return XImgMask.get(); }

  std::unique_ptr<_XImage> XImg;
  std::unique_ptr<_XImage> XImgMask;
  int32_t Width = 0;
  int32_t Height = 0;
  // 1 for a monochrome image, otherwise the display's depth; 0 while empty.
  int32_t Depth = 0;
  bool Masked = false;
  // Their sizes are ImageDataSize and MaskDataSize.
  std::vector<uint8_t> ImageData;
  std::vector<uint8_t> MaskData;
  size_t ImageDataSize() const { return ImageData.size(); }
  size_t MaskDataSize() const { return MaskData.size(); }
};

// The failure of LoadFromFile, carrying the message shown for it.
class EGFXIMAGEFILE : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A new image loaded from the data; always returns the image, empty if the data was bad.
TGFXIMAGE *CreateImageFromBMP(const void *data, size_t size);

// The named-image registry: names are matched without regard to case, and the registry owns its
// images for the life of the process.
// Creates the registry, or empties it (freeing each of its images once) when it exists.
void InitImageRegistry();
// True for a new name; for a known one the name then refers to the new image and false is
// returned (the old image is not freed).
bool RegisterImage(const std::string &name, TGFXIMAGE *image);
// Nil for an unknown name.
TGFXIMAGE *GetImage(const std::string &name);
// False for an unknown name.
bool DeleteImage(const std::string &name, bool freeIt);
TGFXIMAGE *CreateNamedImage(const std::string &name, const void *data, size_t size);
TGFXIMAGE *CreateNamedMaskedImage(const std::string &name, const void *data, size_t size, int32_t x,
                                  int32_t y);
// The built-in icons ("stdimg.ok" ...), masked by their top-left pixel's colour.
void RegisterStandardImages();

class TGFXIMAGELIST;

// An image list entry; owns its image.
class TGFXIMAGEITEM : public TOBJECT {
public:
  TGFXIMAGEITEM() = default;
  // Leaves its list, if it is in one.
  ~TGFXIMAGEITEM() override;
  TGFXIMAGEITEM(const TGFXIMAGEITEM &) = delete;
  TGFXIMAGEITEM &operator=(const TGFXIMAGEITEM &) = delete;

  // Frees any other item of the list that holds the new index first.
  void SetIndex(uint16_t index);
  // Moves the item from its old list to the new one (nil: to none) under its index.
  void SetImageList(TGFXIMAGELIST *list);

  std::unique_ptr<TGFXIMAGE> Image;
  uint16_t Index = 0;
  TGFXIMAGELIST *ImageList = nullptr;
};

// Images keyed by index, at most one per index; a new item replaces an old one.
class TGFXIMAGELIST : public TOBJECT {
public:
  TGFXIMAGELIST() = default;
  ~TGFXIMAGELIST() override;
  TGFXIMAGELIST(const TGFXIMAGELIST &) = delete;
  TGFXIMAGELIST &operator=(const TGFXIMAGELIST &) = delete;

  // Nil when no item holds the index.
  TGFXIMAGEITEM *GetItem(uint16_t index) const;
  void DeleteItem(uint16_t index);
  // Takes the item under the index, freeing any other item that held it.
  void AddItem(uint16_t index, TGFXIMAGEITEM *item);
  // 0 when empty.
  uint16_t MaxIndex() const;
  // Takes the image and masks it by its top-left pixel's colour.
  TGFXIMAGEITEM *AddImage(TGFXIMAGE *image, uint16_t index);
  // Throws what LoadFromFile throws; the list is then unchanged.
  TGFXIMAGEITEM *AddImageFile(const std::string &fileName, uint16_t index);

  // Owned, in insertion order.
  std::vector<TGFXIMAGEITEM *> Items;

private:
  friend class TGFXIMAGEITEM;
  // Takes the item out without freeing it.
  void Detach(TGFXIMAGEITEM *item);
};

// The exception class for a duplicate list entry; no operation raises it, since a new item
// replaces an old one.
class EITEMEXISTS : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
