#pragma once

#include <utility>

// A field with a virtual getter and setter named after it, declared protected:
//   VELNARI_PROPERTY(int32_t, noteNo, NoteNo) = 0;
// gives getNoteNo() and setNoteNo(value) around `noteNo`. Leaves the class in protected access.
#define VELNARI_PROPERTY(Type, name, Name) \
  public:                                  \
    virtual Type get##Name() const {       \
        return name;                       \
    }                                      \
    virtual void set##Name(Type value) {   \
        name = std::move(value);           \
    }                                      \
                                           \
  protected:                               \
    Type name
