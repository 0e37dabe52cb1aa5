// Intrusive chains of records owned by their head. Every record carries
// FPrev, FNext and FHead; the head's FHead is the head itself. A new record
// joins at the tail of the chain of any member given; destroying the head
// destroys every record of the chain, destroying another record only takes
// it out of the chain.
#pragma once

namespace zmx {

template <class T>
struct TChainLinks {
  T* FPrev = nullptr;
  T* FNext = nullptr;
  T* FHead = nullptr;

  TChainLinks() = default;
  TChainLinks(const TChainLinks&) = delete;
  TChainLinks& operator=(const TChainLinks&) = delete;

  T* Self() { return static_cast<T*>(this); }

  // Joins the chain of member c (any record of it), or starts a chain of one.
  void JoinChain(T* c) {
    if (!c) {
      FHead = Self();
      FPrev = nullptr;
      FNext = nullptr;
      return;
    }
    T* head = c;
    while (head->FHead && head->FHead != head) head = head->FHead;
    // The tail lies behind every member: walking from c finds the same one,
    // at once when c is the tail.
    T* tail = c;
    while (tail->FNext) tail = tail->FNext;
    JoinAfter(head, tail);
  }

  // Joins behind a tail the caller already knows (readers that append many).
  void JoinAfter(T* head, T* tail) {
    FHead = head;
    FPrev = tail;
    FNext = nullptr;
    tail->FNext = Self();
  }

  // What a destructor does with the chain: a head destroys all others, any
  // other record is bridged out.
  void ReleaseChain() {
    if (FHead == Self()) {
      while (T* r = FNext) {
        FNext = r->FNext;
        if (FNext) FNext->FPrev = Self();
        r->FHead = r->FNext = r->FPrev = nullptr;
        delete r;
      }
    } else if (FHead || FPrev) {
      T* p = FHead ? FHead : FPrev;
      while (p->FHead && p->FHead != p) p = p->FHead;
      while (p->FNext && p->FNext != Self()) p = p->FNext;
      if (p->FNext == Self()) {
        p->FNext = FNext;
        if (FNext) FNext->FPrev = p;
      }
    }
    FHead = FNext = FPrev = nullptr;
  }
};

}  // namespace zmx
