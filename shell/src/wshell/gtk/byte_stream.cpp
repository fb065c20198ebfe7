#include "byte_stream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace wshell::gtk {

namespace {

// Pages go back in steps of at least this much, not after every read.
constexpr std::size_t kReleaseStep = 1 << 20;

struct ReleasingStream {
    GInputStream parent;
    std::vector<std::uint8_t>* bytes;
    std::size_t read;      // bytes given to the reader
    std::size_t released;  // bytes from the start whose whole pages went back
};

struct ReleasingStreamClass {
    GInputStreamClass parent_class;
};

GType releasing_stream_get_type();

#define RELEASING_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), releasing_stream_get_type(), ReleasingStream))

G_DEFINE_TYPE(ReleasingStream, releasing_stream, G_TYPE_INPUT_STREAM)

// Gives back the whole pages inside the bytes that have been read. Their
// content is never looked at again; the allocation itself is freed whole
// with the stream.
void release_read_pages(ReleasingStream* s) {
    if (s->read - s->released < kReleaseStep) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(s->bytes->data());
    const std::uintptr_t from = (base + s->released + page - 1) / page * page;
    const std::uintptr_t to = (base + s->read) / page * page;
    if (to <= from) return;
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    s->released = to - base;
}

gssize releasing_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError**) {
    auto* s = RELEASING_STREAM(stream);
    const std::size_t n = std::min<std::size_t>(count, s->bytes->size() - s->read);
    if (n == 0) return 0;  // at the end, or no bytes at all
    std::memcpy(buffer, s->bytes->data() + s->read, n);
    s->read += n;
    release_read_pages(s);
    return static_cast<gssize>(n);
}

// The bytes are in memory: an asynchronous read is answered at once rather
// than from a thread of GIO's, one hop per chunk.
void releasing_read_async(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                          GAsyncReadyCallback callback, gpointer data) {
    GTask* task = g_task_new(stream, cancellable, callback, data);
    g_task_return_int(task, releasing_read(stream, buffer, count, nullptr, nullptr));
    g_object_unref(task);
}

gssize releasing_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
    return g_task_propagate_int(G_TASK(result), error);
}

gboolean releasing_close(GInputStream*, GCancellable*, GError**) { return TRUE; }

void releasing_finalize(GObject* object) {
    delete RELEASING_STREAM(object)->bytes;
    G_OBJECT_CLASS(releasing_stream_parent_class)->finalize(object);
}

void releasing_stream_class_init(ReleasingStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = releasing_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = releasing_read;
    G_INPUT_STREAM_CLASS(klass)->read_async = releasing_read_async;
    G_INPUT_STREAM_CLASS(klass)->read_finish = releasing_read_finish;
    G_INPUT_STREAM_CLASS(klass)->close_fn = releasing_close;
}

void releasing_stream_init(ReleasingStream* s) {
    s->bytes = nullptr;
    s->read = 0;
    s->released = 0;
}

}  // namespace

GInputStream* releasing_input_stream(std::vector<std::uint8_t> bytes) {
    auto* s = RELEASING_STREAM(g_object_new(releasing_stream_get_type(), nullptr));
    s->bytes = new std::vector<std::uint8_t>(std::move(bytes));
    return G_INPUT_STREAM(s);
}

}  // namespace wshell::gtk
