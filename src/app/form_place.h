/*
 * Lets code written against FormGeometry read and change the place of a toolkit form. Every call
 * goes straight to the form and nothing is cached, so a value read here is the form's current one.
 */
#pragma once
#include "form.h"
#include "form_geometry.h"

namespace tandor {

// The registry store sees a window's place through this.
class FormPlace final : public FormGeometry {
 public:
  // Only a reference is kept, so the form must outlive this object.
  explicit FormPlace(vcl::TForm& form) : form_(form) {}
  std::wstring Name() const override { return form_.Name(); }
  bool Maximized() const override { return form_.Maximized(); }
  void SetMaximized(bool maximized) override { form_.SetMaximized(maximized); }
  int Top() const override { return form_.Top(); }
  int Left() const override { return form_.Left(); }
  int Width() const override { return form_.Width(); }
  int Height() const override { return form_.Height(); }
  void SetTop(int top) override { form_.SetTop(top); }
  void SetLeft(int left) override { form_.SetLeft(left); }
  void SetWidth(int width) override { form_.SetWidth(width); }
  void SetHeight(int height) override { form_.SetHeight(height); }

 private:
  vcl::TForm& form_;
};

}  // namespace tandor
