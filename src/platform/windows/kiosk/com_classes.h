#pragma once
// The program's own COM classes for WebView2, written by hand (mingw-w64 has no WRL): a
// reference-holding pointer, the interface IDs by type, callbacks for every completed and
// event handler, and the environment options. Everything COM the views need is here.
#include <windows.h>
#include <objbase.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

namespace qv::win {

// Holds one reference to a COM object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already holds.
  static ComPtr adopt(T* raw) {
    ComPtr p;
    p.raw_ = raw;
    return p;
  }
  // Adds a reference of its own.
  static ComPtr share(T* raw) {
    if (raw != nullptr) raw->AddRef();
    return adopt(raw);
  }
  ComPtr(const ComPtr& other) : raw_(other.raw_) {
    if (raw_ != nullptr) raw_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~ComPtr() { reset(); }
  void reset() {
    if (T* raw = std::exchange(raw_, nullptr)) raw->Release();
  }
  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // For the out parameters of COM calls: releases what it held first.
  T** put() {
    reset();
    return &raw_;
  }

 private:
  T* raw_ = nullptr;
};

// The interface ID of each interface the program asks for by type.
template <class Interface>
struct InterfaceId;
#define QV_INTERFACE_ID(Interface)                               \
  template <>                                                    \
  struct InterfaceId<Interface> {                                \
    static const IID& get() { return IID_##Interface; }          \
  }
QV_INTERFACE_ID(ICoreWebView2);
QV_INTERFACE_ID(ICoreWebView2_4);
QV_INTERFACE_ID(ICoreWebView2_8);
QV_INTERFACE_ID(ICoreWebView2_10);
QV_INTERFACE_ID(ICoreWebView2_11);
QV_INTERFACE_ID(ICoreWebView2_18);
QV_INTERFACE_ID(ICoreWebView2_22);
QV_INTERFACE_ID(ICoreWebView2_25);
QV_INTERFACE_ID(ICoreWebView2_27);
QV_INTERFACE_ID(ICoreWebView2Controller);
QV_INTERFACE_ID(ICoreWebView2Controller4);
QV_INTERFACE_ID(ICoreWebView2PermissionRequestedEventArgs3);
QV_INTERFACE_ID(ICoreWebView2Settings);
QV_INTERFACE_ID(ICoreWebView2Settings3);
QV_INTERFACE_ID(ICoreWebView2Settings4);
QV_INTERFACE_ID(ICoreWebView2Settings5);
QV_INTERFACE_ID(ICoreWebView2Settings6);
QV_INTERFACE_ID(ICoreWebView2Settings7);
QV_INTERFACE_ID(ICoreWebView2EnvironmentOptions);
QV_INTERFACE_ID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
QV_INTERFACE_ID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
QV_INTERFACE_ID(ICoreWebView2NavigationStartingEventHandler);
QV_INTERFACE_ID(ICoreWebView2ContentLoadingEventHandler);
QV_INTERFACE_ID(ICoreWebView2NavigationCompletedEventHandler);
QV_INTERFACE_ID(ICoreWebView2WebMessageReceivedEventHandler);
QV_INTERFACE_ID(ICoreWebView2NewWindowRequestedEventHandler);
QV_INTERFACE_ID(ICoreWebView2DownloadStartingEventHandler);
QV_INTERFACE_ID(ICoreWebView2PermissionRequestedEventHandler);
QV_INTERFACE_ID(ICoreWebView2BasicAuthenticationRequestedEventHandler);
QV_INTERFACE_ID(ICoreWebView2FocusChangedEventHandler);
QV_INTERFACE_ID(ICoreWebView2AcceleratorKeyPressedEventHandler);
QV_INTERFACE_ID(ICoreWebView2ZoomFactorChangedEventHandler);
QV_INTERFACE_ID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler);
QV_INTERFACE_ID(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler);
QV_INTERFACE_ID(ICoreWebView2DevToolsProtocolEventReceivedEventHandler);
QV_INTERFACE_ID(ICoreWebView2LaunchingExternalUriSchemeEventHandler);
QV_INTERFACE_ID(ICoreWebView2SaveAsUIShowingEventHandler);
QV_INTERFACE_ID(ICoreWebView2ScreenCaptureStartingEventHandler);
QV_INTERFACE_ID(ICoreWebView2ContextMenuRequestedEventHandler);
QV_INTERFACE_ID(ICoreWebView2ProcessFailedEventHandler);
QV_INTERFACE_ID(ICoreWebView2ScriptDialogOpeningEventHandler);
QV_INTERFACE_ID(ICoreWebView2WebResourceRequestedEventHandler);
#undef QV_INTERFACE_ID

// Another interface of the same object, or null.
template <class Wanted, class From>
ComPtr<Wanted> query(From* object) {
  ComPtr<Wanted> wanted;
  if (object != nullptr) {
    object->QueryInterface(InterfaceId<Wanted>::get(), reinterpret_cast<void**>(wanted.put()));
  }
  return wanted;
}

// One COM interface implemented in C++, with its reference count; deleted at the last Release.
template <class Interface>
class ComObject : public Interface {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, InterfaceId<Interface>::get())) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// A completed or event handler whose Invoke calls a function with the same arguments.
template <class Interface, class Invoke = decltype(&Interface::Invoke)>
class Callback;
template <class Interface, class Class, class... Arguments>
class Callback<Interface, HRESULT (Class::*)(Arguments...)> final : public ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Arguments...)>;
  explicit Callback(Function function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    // Held through the call: a handler may close the view that holds it.
    this->AddRef();
    const HRESULT result = function_ ? function_(arguments...) : S_OK;
    this->Release();
    return result;
  }

 private:
  Function function_;
};

// The handler as a new object with one reference, which the caller holds.
template <class Interface>
ComPtr<Interface> make_callback(typename Callback<Interface>::Function function) {
  return ComPtr<Interface>::adopt(new Callback<Interface>(std::move(function)));
}

// The environment options: browser arguments and language, nothing else.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions(std::wstring browser_arguments, std::wstring language);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override;

 private:
  std::wstring browser_arguments_;
  std::wstring language_;
  std::wstring target_version_;
};

// A string the caller frees with CoTaskMemFree, as WebView2 hands them out and takes them.
LPWSTR co_task_string(const std::wstring& text);

// Takes a string handed out by WebView2 (and frees it): UTF-8, empty for null.
std::string take_string(LPWSTR text);

}  // namespace qv::win
