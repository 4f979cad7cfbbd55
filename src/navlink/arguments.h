#pragma once
// The field list of a navigator call or answer: fields each followed by a separator byte,
// composed by Append and taken apart again by Split. Texts up to 1023 bytes and up to 31
// fields live inline; larger ones move to the heap.

#include <cstddef>

namespace ks {

class Arguments {
  public:
    virtual ~Arguments() = default;
    virtual void Clear() = 0;
    // Appends text (up to its first NUL) and the separator. False when the buffer could not
    // grow; the list is then unchanged.
    [[nodiscard]] virtual bool Append(const char* text) = 0;
    // The text: the heap buffer when there is one, else the inline buffer.
    virtual char* Data() = 0;
    virtual void Split() = 0;
    virtual int NrReceiveFields() const = 0;
    // Field i of the last Split, NUL-terminated; "" for an index outside the fields.
    virtual const char* Field(int i) const = 0;
    // Replaces the text by an empty heap buffer of n bytes; 1 when it was obtained, else 0.
    [[nodiscard]] virtual int Reserve(std::size_t n) = 0;
    // Size in bytes of the buffer that Data() returns.
    virtual std::size_t DataCapacity() const = 0;
};

// The base every heap object of the exchange shares, so that a list of them can be released
// through one destructor.
class ExchangeObject {
  public:
    virtual ~ExchangeObject() = default;
};

class DelimitedArguments final : public Arguments, public ExchangeObject {
  public:
    static constexpr std::size_t kInlineText = 1024;
    static constexpr std::size_t kInlineFields = 32;
    static constexpr std::size_t kFirstHeapText = 2048;
    static constexpr std::size_t kHeapGrowth = 1024;

    explicit DelimitedArguments(char separator = '|');
    ~DelimitedArguments() override;
    DelimitedArguments(const DelimitedArguments&) = delete;
    DelimitedArguments& operator=(const DelimitedArguments&) = delete;

    void Clear() override;
    [[nodiscard]] bool Append(const char* text) override;
    char* Data() override { return heapText_ != nullptr ? heapText_ : inlineText_; }
    void Split() override;
    int NrReceiveFields() const override { return fieldCount_; }
    const char* Field(int i) const override;
    [[nodiscard]] int Reserve(std::size_t n) override;
    std::size_t DataCapacity() const override {
        return heapText_ != nullptr ? heapCapacity_ : kInlineText;
    }

    // For inspection: 0 while the text is inline.
    std::size_t HeapCapacity() const { return heapCapacity_; }
    bool UsesHeapFieldTable() const { return heapFields_ != nullptr; }
    char Separator() const { return separator_; }

  private:
    char inlineText_[kInlineText];
    char* heapText_ = nullptr;
    std::size_t heapCapacity_ = 0;
    const char* inlineFields_[kInlineFields];
    const char** heapFields_ = nullptr;
    std::size_t heapFieldsBytes_ = 0;
    int fieldCount_ = 0;
    char separator_;
};

}  // namespace ks
