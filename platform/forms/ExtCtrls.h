// Panels and images.
#pragma once

#include "platform/forms/StdCtrls.h"

namespace kwlog::vcl {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

/// A container painted in its Color, with optional bevels and a centred caption.
class TPanel : public TWinControl {
  KW_CLASS(TPanel)
 public:
  static void Publish(TPublisher<TPanel>& p);
  void Create(TComponent* AOwner) override;
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  void SetText(const String& Value) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

 private:
  void Paint(void* DC);

  TBevelCut FBevelOuter = bvRaised;
  TBevelCut FBevelInner = bvNone;
  int FBevelWidth = 1;
  TBorderStyle FBorderStyle = bsNone;
  TAlignment FAlignment = taCenter;
};

/// Shows a picture: centred or at the top-left, stretched or not, with the bitmap's
/// transparent colour see-through when Transparent.
class TImage : public TGraphicControl {
  KW_CLASS(TImage)
 public:
  static void Publish(TPublisher<TImage>& p);
  TImage() = default;
  void Create(TComponent* AOwner) override;
  TPicture* Picture() const { return FPicture.get(); }
  /// Copies Value into the image's own picture.
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
  /// The control takes the size of its picture whenever the picture changes.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

 protected:
  void Paint(void* DC) override;

 private:
  void PictureChanged(TObject* Sender);
  TRect DestRect() const;

  TOwned<TPicture> FPicture;
  bool FAutoSize = false;
  bool FCenter = false;
  bool FStretch = false;
  bool FTransparent = false;
};

}  // namespace kwlog::vcl
