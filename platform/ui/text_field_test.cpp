// Text fields as a person types into them: UTF-16 counting, whole-character deletes, the
// delegate's say, and a secret's storage wiped wherever its text leaves.
#include <algorithm>

#include <gtest/gtest.h>

#include "platform/ui/text_field.hpp"

namespace platform {
namespace {

struct Refuser : TextFieldDelegate {
  std::vector<std::pair<TextRange, std::string>> asked;
  bool allow = true;
  bool shouldChangeCharacters(TextField&, TextRange r, const std::string& s) override {
    asked.push_back({r, s});
    return allow;
  }
};

TEST(TextFields, TypingCountsUtf16Units) {
  // "a中😀b": a = 1 unit, 中 = 1, 😀 = 2 (a surrogate pair), b = 1.
  struct Case {
    const char* name;
    TextRange selection;
    std::function<bool(TextField&)> op;
    std::string text;
    TextRange after, asked;
  } cases[] = {
      {"type at the end", {5, 0}, [](TextField& f) { return f.insertText("元"); }, "a中😀b元", {6, 0}, {5, 0}},
      {"delete after the pair", {4, 0}, [](TextField& f) { return f.deleteBackward(); }, "a中b", {2, 0}, {2, 2}},
      {"delete a CJK character", {2, 0}, [](TextField& f) { return f.deleteBackward(); }, "a😀b", {1, 0}, {1, 1}},
      {"replace a selection", {1, 3}, [](TextField& f) { return f.insertText("xy"); }, "axyb", {3, 0}, {1, 3}},
      {"delete a selection", {0, 5}, [](TextField& f) { return f.deleteBackward(); }, "", {0, 0}, {0, 5}},
      {"selection clamped", {4, 9}, [](TextField& f) { return f.insertText("!"); }, "a中😀!", {5, 0}, {4, 1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto field = TextField::make();
    auto delegate = std::make_shared<Refuser>();
    field->delegate = delegate;
    field->setText("a中😀b");
    field->setSelectedRange(c.selection);
    EXPECT_TRUE(c.op(*field));
    EXPECT_EQ(field->text(), c.text);
    EXPECT_EQ(field->selectedRange(), c.after);
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(delegate->asked[0].first, c.asked);
  }
}

// The delete key takes the whole character a person sees, however many code points
// make it; the delegate is asked for exactly that range.
TEST(TextFields, DeleteTakesAWholeCharacter) {
  const struct Case {
    const char* name;
    std::string character;
    std::size_t units;
  } cases[] = {
      {"emoji with a skin tone", "\U0001F44D\U0001F3FD", 4},
      {"flag", "\U0001F1E8\U0001F1F3", 4},
      {"letter with a combining accent", "e\u0301", 2},
      {"joined family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 8},
      {"letter outside the basic plane", "\U00020000", 2},
      {"plain letter", "x", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto field = TextField::make();
    auto delegate = std::make_shared<Refuser>();
    field->delegate = delegate;
    field->setText("a" + c.character);
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(field->text(), "a");
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(delegate->asked[0].first, (TextRange{1, c.units}));
    // In the middle of a text only the character before the caret goes.
    field->setText(c.character + c.character + "b");
    field->setSelectedRange({c.units, 0});
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(field->text(), c.character + "b");
    EXPECT_EQ(field->selectedRange(), (TextRange{0, 0}));
  }
}

// The n bytes at p are all zero.
bool zeroed(const char* p, std::size_t n) {
  return std::all_of(p, p + n, [](char c) { return c == 0; });
}

// A field holding a secret zeroes the storage its text leaves: on a new text, on the
// clear button, on typing and when the field goes. Read back where the text was.
TEST(TextFields, ASecretFieldWipesTheStorageItsTextLeaves) {
  const std::string secret = "a-login-password-of-some-length";
  const struct {
    const char* name;
    std::function<void(TextField&)> change;
  } cases[] = {
      {"a new text", [](TextField& f) { f.setText(""); }},
      {"the clear button", [](TextField& f) { EXPECT_TRUE(f.clear()); }},
      {"typing over a selection", [](TextField& f) {
         f.setSelectedRange({0, 100});
         EXPECT_TRUE(f.insertText("x"));
       }},
      {"deleting a selection", [](TextField& f) {
         f.setSelectedRange({0, 100});
         EXPECT_TRUE(f.deleteBackward());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto field = TextField::make();
    field->wipesText = true;
    field->setText(secret);
    const char* storage = field->text().data();
    const std::size_t capacity = field->text().capacity();
    c.change(*field);
    ASSERT_EQ(field->text().data(), storage) << "the field let its storage go instead of wiping it";
    EXPECT_TRUE(zeroed(storage + field->text().size(), capacity - field->text().size())) << "the secret stays in the field's storage";
  }
  // A plain field keeps the platform's usual behaviour.
  auto plain = TextField::make();
  plain->setText(secret);
  const char* storage = plain->text().data();
  plain->setText("");
  EXPECT_EQ(std::string(storage + 1, secret.size() - 1), secret.substr(1));
}

TEST(TextFields, ASecretFieldWipesItsTextWhenItGoes) {
  // A text short enough to live inside the field object, in storage the test owns.
  alignas(TextField) unsigned char room[sizeof(TextField)];
  auto* field = new (room) TextField();
  field->wipesText = true;
  field->setText("123");
  const char* storage = field->text().data();
  ASSERT_TRUE(storage >= reinterpret_cast<const char*>(room) && storage < reinterpret_cast<const char*>(room + sizeof room));
  field->~TextField();
  EXPECT_TRUE(zeroed(storage, 3));
}

TEST(TextFields, DelegateCanRefuseAndTheCaretStartIsLeftAlone) {
  auto field = TextField::make();
  auto delegate = std::make_shared<Refuser>();
  delegate->allow = false;
  field->delegate = delegate;
  field->setText("12");
  EXPECT_FALSE(field->insertText("3"));
  EXPECT_EQ(field->text(), "12");
  field->setSelectedRange({0, 0});
  EXPECT_FALSE(field->deleteBackward());  // nothing before the caret: the delegate is not asked
  EXPECT_EQ(delegate->asked.size(), 1u);
  EXPECT_FALSE(field->canPerformAction("copy:"));
  field->setSelectedRange({0, 2});
  EXPECT_TRUE(field->canPerformAction("copy:"));
  field->secureTextEntry = true;
  EXPECT_FALSE(field->canPerformAction("copy:"));
}

}  // namespace
}  // namespace platform
