#pragma once

// A global key grab held by another X client than the program under test,
// for as long as the object lives.
class ForeignKeyGrab {
public:
    ForeignKeyGrab(unsigned xKeycode, unsigned xModifiers);
    ~ForeignKeyGrab();
    ForeignKeyGrab(const ForeignKeyGrab&) = delete;
    ForeignKeyGrab& operator=(const ForeignKeyGrab&) = delete;
    bool held() const { return display_ != nullptr; }

private:
    void* display_ = nullptr;
};
