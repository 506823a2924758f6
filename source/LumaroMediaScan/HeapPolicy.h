#pragma once
// How the scanner's heap keeps and hands back freed memory. A scan decodes and encodes
// every folder's cover in blocks of a megabyte and more and frees them again: while
// work runs the heap keeps what is freed (KeepFreedHeapWhileWorking, set once at the
// start, before any thread), so that the next picture does not fault every page in
// again. Once the queue is idle the session hands it back (FreedHeapHandBack).

// Blocks up to 32 MB come from the heap rather than mappings of their own, and a
// heap's free top may grow to 256 MB before a free hands it back.
void KeepFreedHeapWhileWorking();

// While it lives, a free that leaves more than a little at the top of its heap hands
// that back. A thread's own heap gives its free top back only on a free of its own (a
// trim reaches the first heap's top only), so the read-ahead threads are ended, and
// the caches emptied, under it; its end restores the working thresholds and, with
// trimInside, first trims what is free inside the heaps. That trim walks every heap and
// costs a TLB shoot-down per freed range: it is worth running once the work is done.
class FreedHeapHandBack {
public:
    explicit FreedHeapHandBack(bool trimInside);
    ~FreedHeapHandBack();
    FreedHeapHandBack(const FreedHeapHandBack&) = delete;
    FreedHeapHandBack& operator=(const FreedHeapHandBack&) = delete;

private:
    bool trimInside_;
};
