// Forms: top-level windows, modal showing, and creation from the form's stored layout.
#pragma once

#include "platform/forms/StdCtrls.h"

namespace kwlog::vcl {

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = TEvent<TObject* /*Sender*/, TCloseAction& /*Action*/>;
using TCloseQueryEvent = TEvent<TObject* /*Sender*/, bool& /*CanClose*/>;

/// A form: a top-level window with its controls.
///
/// Create (through New<T>(owner)) of a class derived from TForm reads the class's stored
/// form: the RT_RCDATA resource of the executable named after the class in upper case
/// ("TMYFORM"), a binary form file. Its components are created with the form as owner,
/// bound to the form's published fields and their events to its published methods;
/// a derived class without such a resource raises EResNotFound. CreateNew<T> makes a
/// form without reading anything (plain TForm never reads).
class TCustomForm : public TWinControl {
  KW_CLASS(TCustomForm)
 public:
  static void Publish(TPublisher<TCustomForm>& p);
  TCustomForm() = default;
  ~TCustomForm() override;
  void Create(TComponent* AOwner) override;
  template <class T>
  static T* CreateNew(TComponent* AOwner = nullptr) {
    T* form = new T();
    form->FCreatingNew = true;
    try {
      form->Create(AOwner);
    } catch (...) {
      form->Free();
      throw;
    }
    return form;
  }

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TIcon* Icon() const { return FIcon.get(); }
  void SetIcon(TIcon* Value) { FIcon->Assign(Value); }
  /// Current result of the modal loop; a non-zero value ends ShowModal.
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  /// The focused control of this form (kept while the form is inactive).
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Value);
  bool Active() const { return FActive; }
  /// Stored with the layout by form designers; kept as read, not used for scaling.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
  int TextHeight() const { return FTextHeight; }
  void SetTextHeight(int Value) { FTextHeight = Value; }
  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }

  void Show();
  /// Asks OnCloseQuery, then OnClose decides: hide (the default), free or nothing.
  /// A modal form only ends its modal loop with mrCancel.
  void Close();
  /// Shows the form modal: every other window of the thread is disabled until the
  /// form sets a ModalResult (button, Close, Escape); returns that result.
  virtual TModalResult ShowModal();
  bool Modal() const { return FModal; }
  /// Brings the form to the front and gives it the focus.
  void BringToFront();
  /// Frees the form once the current message has been handled.
  void Release();

  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(TNotifyEvent Value) { FOnCreate = std::move(Value); }
  const TNotifyEvent& OnShow() const { return FOnShow; }
  void SetOnShow(TNotifyEvent Value) { FOnShow = std::move(Value); }
  const TNotifyEvent& OnHide() const { return FOnHide; }
  void SetOnHide(TNotifyEvent Value) { FOnHide = std::move(Value); }
  const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
  void SetOnDestroy(TNotifyEvent Value) { FOnDestroy = std::move(Value); }
  const TCloseEvent& OnClose() const { return FOnClose; }
  void SetOnClose(TCloseEvent Value) { FOnClose = std::move(Value); }
  const TCloseQueryEvent& OnCloseQuery() const { return FOnCloseQuery; }
  void SetOnCloseQuery(TCloseQueryEvent Value) { FOnCloseQuery = std::move(Value); }

  /// The form's Default (or Cancel) button that is visible and enabled, or null.
  TButton* FindDefaultButton(bool CancelButton) const;
  /// Finds the form's resource and reads it into the form; false when there is none.
  bool ReadStoredForm();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;
  void SetVisible(bool Value) override;
  void BeforeDestruction() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual bool CloseQuery();

 private:
  friend class TApplication;
  friend class TScreen;
  void PlaceOnShow();
  void DoActivate(bool Activating);
  void FocusFirstControl();

  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  TOwned<TIcon> FIcon;
  TModalResult FModalResult = mrNone;
  TWinControl* FActiveControl = nullptr;
  bool FActive = false;
  bool FModal = false;
  bool FPlaced = false;
  bool FCreatingNew = false;
  bool FOldCreateOrder = false;
  int FPixelsPerInch = 96;
  int FTextHeight = 13;
  TNotifyEvent FOnCreate;
  TNotifyEvent FOnShow;
  TNotifyEvent FOnHide;
  TNotifyEvent FOnDestroy;
  TCloseEvent FOnClose;
  TCloseQueryEvent FOnCloseQuery;
};

/// Makes the standard control classes known by name to the form reader (forms call it).
void RegisterFormClasses();

/// The form class that applications derive their forms from.
class TForm : public TCustomForm {
  KW_CLASS(TForm)
};

}  // namespace kwlog::vcl
