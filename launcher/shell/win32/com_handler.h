#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace zv::shell::win32 {

// A WebView2 completion or event handler made from a function: one COM object of interface
// `I`, whose only method is Invoke(Args...).
template <class I, class... Args>
class ComHandler final : public I {
 public:
  ComHandler(const IID& iid, std::function<HRESULT(Args...)> fn) : iid_(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  const IID& iid_;
  std::function<HRESULT(Args...)> fn_;
  std::atomic<ULONG> refs_{1};
};

// The handler with one reference, which the caller hands over (the callee takes its own).
template <class I, class... Args, class F>
I* makeHandler(const IID& iid, F&& fn) {
  return new ComHandler<I, Args...>(iid, std::function<HRESULT(Args...)>(std::forward<F>(fn)));
}

}  // namespace zv::shell::win32
