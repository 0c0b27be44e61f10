/*
 * Adapts a job that returns nothing to the byte worker's callback, which always returns true.
 */
#include "host/session/mirror_worker.h"

namespace pc {

MirrorWorker::MirrorWorker(Job job, size_t limit)
    : worker_(
          [job = std::move(job)](std::string_view bytes) {
              job(bytes);
              return true;
          },
          limit, "nuv-mirror") {}

}  // namespace pc
