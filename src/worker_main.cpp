// The audit's worker program: the audit of one photo and nothing else, started by the
// application's audit pool. It links only the decoding, face and sharpness code, so it
// loads a fraction of the application's libraries and starts that much sooner.
#include "pool/process_pool.hpp"
#include "services/analysis/photo_audit.hpp"

#include <cstdio>

int main() {
    orvane::register_audit_work();
    if (!orvane::pool::is_worker_process()) {
        std::fprintf(stderr, "%s serves the audit of Orvane and is started by it, not by hand.\n",
                     orvane::AUDIT_WORKER_PROGRAM);
        return 2;
    }
    return orvane::pool::run_worker();
}
