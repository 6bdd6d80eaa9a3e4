// The Python module: one Project a landscape session, each operation the
// batch step it is named after, run in this process. Every Project keeps
// the program's process-wide records of its own (app/session.h); a global
// lock lets one run at a time, with the GIL released while it runs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/batch_steps.h"
#include "app/front_end.h"
#include "app/program.h"
#include "app/session.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "host/testing.h"  // the exit hook: a fatal path raises instead of ending Python
#include "image/pcx.h"
#include "image/png_out.h"

namespace py = pybind11;

namespace {

// Both the shape that Python sees and the count of cells copied from each grid row. Rows inside
// grids.mount lie grid_side cells apart, not side, so heights() and set_heights() copy row by row
// instead of in one block.
constexpr int side = 257;  // rows and columns of the landscape (the grid's guard row and column are not shown)

// A step that failed: zeltamar.Error with the step's message.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the exit hook throws: the program took one of its fatal paths.
struct ProgramEnded {
    int code;
};
// The hook must not return, as its caller takes the program to be over. The throw unwinds through
// the running step to the catch in with_program or in ~Project. ProgramEnded has no std::exception
// base, so a handler for std::exception on the way does not swallow it.
[[noreturn]] void end_by_exception(int code) { throw ProgramEnded{code}; }

// ---------------------------------------------------------------------------
// Temporary directories: removed with their Project, and at the end of the
// process for those still alive then.

std::mutex temp_dirs_lock;
// Allocated once and not deleted, so remove_live_temp_dirs finds the set whole however late in the
// exit it runs. start() adds a directory and ~Project takes it out again.
std::set<std::string>* live_temp_dirs = new std::set<std::string>;  // outlives the other statics

// Registered with atexit when the module is loaded. It takes temp_dirs_lock alone, while start()
// and ~Project take that lock with program_lock already held; keep this order, or two threads can
// wait for each other.
void remove_live_temp_dirs() {
    std::lock_guard<std::mutex> hold(temp_dirs_lock);
    for (const std::string& d : *live_temp_dirs) host_remove_tree(d.c_str());
    // With the set emptied, a Project destroyed after this still finds its erase harmless, since
    // erasing a name that is not there does nothing.
    live_temp_dirs->clear();
}

// ---------------------------------------------------------------------------
// The program runs one Project at a time.

struct Program {
    // Filled and emptied by swapping: while this Program is the running one, its records are in
    // place and this holder has whatever was there before.
    ParkedProgram* parked = park_program_new();  // its records while another runs
    // Stays empty until start() has made the directory; ~Project takes empty as nothing to remove.
    std::string temp_dir;
    // Set as the last act of start(), so a start-up cut short by a fatal path leaves it false and
    // ~Project then skips delete_temp_files.
    bool started = false;
    std::string ended;  // why it can no longer run; empty while it can
};

// Guards `running` and the process-wide records. Take it with the GIL released: a thread that
// waited here while holding the GIL would block the holder as soon as that one wanted the GIL
// back.
std::mutex program_lock;
// Null before the first Project runs and again after a Project is destroyed while its records were
// in place; bring_in then has nobody's records to put away.
Program* running = nullptr;  // whose records are in place

// The caller holds program_lock. Two swaps change the Project: the first puts the running one's
// records back into its own holder, the second brings in those of p. With A running and B wanted,
// A is parked, then B comes in and `running` points to B.
void bring_in(Program& p) {
    if (running == &p) return;
    if (running) park_program_swap(*running->parked);
    park_program_swap(*p.parked);
    running = &p;
}

// Start-up as a batch run does it: the headless host, the private
// temporary directory as ZTEMPDIR, start-up steps 1..14.
void start(Program& p) {
    // Runs inside with_program, with the lock held, the GIL released and p's records already in
    // place, so what it sets up belongs to p. It must not touch Python objects.
    HostConfig config;
    config.backend = HostBackend::headless;
    config.leave_signals = true;  // Python's own
    host_init(config);
    // Set before start_program, so a fatal path during start-up also arrives as ProgramEnded and
    // does not end the Python process.
    host_set_exit_hook(end_by_exception);
    use_batch();
    if (!host_make_temp_directory(p.temp_dir)) throw StepFailed("cannot make a temporary directory");
    {
        // Listed before the start-up steps run, so the directory is removed at the end of the
        // process even when one of them ends the program.
        std::lock_guard<std::mutex> hold(temp_dirs_lock);
        live_temp_dirs->insert(p.temp_dir);
    }
    std::vector<std::string> env = host_environment();
    // Drops a ZTEMPDIR inherited from the process, leaving the entry added below as the one value.
    // The 9 characters compared include the equals sign, so a variable such as ZTEMPDIRS is kept.
    std::erase_if(env, [](const std::string& e) { return e.compare(0, 9, "ZTEMPDIR=") == 0; });
    env.insert(env.begin(), "ZTEMPDIR=" + p.temp_dir);
    host_set_environment(env);
    start_program(nullptr);
    p.started = true;
}

// Ctrl-C while a step runs in the main thread: the program sees Esc where
// it polls for it, and Python its KeyboardInterrupt once the step is back.
// A step of another thread that holds the program meanwhile is not stopped.
volatile std::sig_atomic_t interrupted = 0;
std::atomic<bool> main_thread_runs{false};
// A signal handler may use an atomic only if it takes no lock: a handler that interrupted the
// lock's holder on the same thread would wait for ever.
static_assert(std::atomic<bool>::is_always_lock_free);
// Runs as a signal handler, so it does no more than set a flag and press Esc. Esc is pressed only
// while the main thread's step has the program; otherwise the press would stop the step of some
// other thread. A signal that comes while the main thread still waits for the lock is kept in
// `interrupted`, and with_program acts on it.
void on_interrupt(int) {
    interrupted = 1;
    if (main_thread_runs.load()) host_press_escape();
}

// Calls into Python, so it needs the GIL; with_program asks before releasing it. Python runs its
// signal handlers in the main thread, so a step elsewhere has no use for a SIGINT handler of its
// own.
bool in_main_thread() {
    py::module_ threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

// Runs `work` on the program's records, the GIL released and the lock held;
// a fatal path ends the Project with zeltamar.Error.
template <class Work>
auto with_program(Program& p, bool interruptible, Work work) -> decltype(work()) {
    // A Project that met a fatal path is refused here from then on, with the message kept from
    // that time, and its half-finished records are not run again.
    if (!p.ended.empty()) throw StepFailed(p.ended);
    const bool catch_ctrl_c = interruptible && in_main_thread();
    PyOS_sighandler_t old = nullptr;
    if (catch_ctrl_c) {
        // Cleared before the handler goes in, so a flag left from an earlier step does not stop
        // this one.
        interrupted = 0;
        old = PyOS_setsig(SIGINT, on_interrupt);
    }
    // Puts the former SIGINT handler back on each way out of with_program, exceptions included.
    // Without it, Ctrl-C would go on reaching on_interrupt after the step and Python would not
    // hear of it.
    struct Restore {
        bool on;
        PyOS_sighandler_t handler;
        ~Restore() {
            if (on) PyOS_setsig(SIGINT, handler);
        }
    } restore{catch_ctrl_c, old};
    std::string ended;
    decltype(work()) result{};
    {
        // The GIL goes first and the lock is taken second. At the end of the block they unwind in
        // reverse, the lock first, so no thread waits for the GIL here while holding program_lock.
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> hold(program_lock);
        if (catch_ctrl_c) {
            // Set before `interrupted` is tested. A signal that came earlier is found by the test,
            // and a later one sees main_thread_runs and presses Esc itself; with the two lines the
            // other way round, a signal between them would be lost to the step.
            main_thread_runs = true;
            if (interrupted) host_press_escape();  // came while the lock was awaited
        }
        try {
            bring_in(p);
            // The first call for a Project is the one from its constructor, so start-up happens
            // there and later calls find `started` set.
            if (!p.started) start(p);
            result = work();
        } catch (const ProgramEnded& e) {
            // The last message told is the program's own account of why it stopped; the fixed
            // words stand in when it told none. With nothing told and code 3, the error reads "the
            // program ended (exit code 3)", and later calls give "This project has ended: the
            // program ended (exit code 3)".
            const std::string why = last_told().empty() ? "the program ended" : last_told();
            ended = why + " (exit code " + std::to_string(e.code) + ")";
            p.ended = "This project has ended: " + ended;
        }
        // Cleared before the pending Esc is cancelled. A signal arriving from here on no longer
        // presses Esc, so nothing is left over to stop the next step, perhaps one of another
        // Project.
        main_thread_runs = false;
        host_cancel_escape();  // one pressed after the step's last poll
    }
    // Tested before `ended` and before the result is returned, so an interrupted step gives
    // KeyboardInterrupt and not the failure message that its early stop produced.
    if (catch_ctrl_c && interrupted) {
        interrupted = 0;
        // Marks SIGINT as arrived for Python, and PyErr_CheckSignals then runs the Python-level
        // handler at once. The default one raises KeyboardInterrupt. If the user's own handler
        // returns without raising, the check gives 0 and the step's result or error is reported as
        // usual.
        PyErr_SetInterrupt();
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    if (!ended.empty()) throw StepFailed(ended);
    return result;
}

// One batch step, checked as the command line checks it; a failure raises
// zeltamar.Error with the message the batch run prints.
void run_step(Program& p, const char* name, const std::string& arg, const char* frames = nullptr,
              const std::vector<std::string>& files = {}) {
    // The name is looked up in the batch line's own table, so the Python methods and the command
    // line share one argument check and one function for a step. A missing name is a mistake in
    // this module, not in the caller's input, hence logic_error, which pybind11 turns into
    // RuntimeError.
    const BatchStepDef* d = batch_step(name);
    if (!d) throw std::logic_error(std::string("no step ") + name);
    // A step whose entry names no argument skips the check. The check runs before the lock is
    // taken, so a bad value raises ValueError without waiting for another Project's step and
    // without changing this one.
    if (d->argument) {
        std::string why;
        if (!d->check(arg.c_str(), why)) {
            if (std::strcmp(name, "--set") == 0) throw py::value_error(arg + ": " + why);
            // Adding 2 skips the leading dashes: "--sea" with the argument 5x gives "sea 5x: takes
            // " and then the reason. For --set, the argument already begins with the setting's
            // name, so the step name is left out.
            throw py::value_error(std::string(name + 2) + " " + arg + ": takes " + why);
        }
    }
    std::string message;
    const int r = with_program(p, true, [&] {
        // Messages told by an earlier step are dropped first; otherwise last_told() could give an
        // old one as the reason for this failure.
        forget_told();
        // Steps that take file names of their own have run_files and get `files`; the others get
        // `frames`, which also carries the window of --import and is null when there is none.
        const Result result = d->run_files ? d->run_files(arg.c_str(), files) : d->run(arg.c_str(), frames);
        if (result.code != 1) {
            // Code 1 is success. For another code, the step's own message comes first, then the
            // last one told, then the fixed words, so zeltamar.Error does not come up empty.
            message = result.message.empty() ? last_told() : result.message;
            if (message.empty()) message = "Operation failed.";
        }
        return result.code;
    });
    if (r != 1) throw StepFailed(message);
}

// ---------------------------------------------------------------------------
// Arguments as the batch line takes them

std::string text_of(const py::handle& v, const char* what) {
    // Tested before int because Python's bool is a kind of int: True would otherwise pass the next
    // test and become "True" instead of "on".
    if (py::isinstance<py::bool_>(v)) return v.cast<bool>() ? "on" : "off";
    // Goes through Python's str and not a C integer, so a number of any size keeps its digits and
    // is refused by the step's range check instead of overflowing here.
    if (py::isinstance<py::int_>(v)) return py::str(v).cast<std::string>();
    if (py::isinstance<py::str>(v)) return v.cast<std::string>();
    if (py::isinstance<py::float_>(v)) return py::str(v).cast<std::string>();
    throw py::type_error(std::string(what) + " takes a number or a word, not " +
                         py::str(py::type::of(v).attr("__name__")).cast<std::string>());
}

// os.fsdecode takes str, bytes and path objects such as pathlib.Path, and raises TypeError for
// anything else. Needs the GIL.
std::string path_of(const py::object& path) {
    py::object fs = py::module_::import("os").attr("fsdecode")(path);
    return fs.cast<std::string>();
}

std::string whole(const py::object& v, const char* what) {
    // The bool test is needed because True is an int to Python, and would otherwise pass as a
    // whole number. Floats are refused even when they have no fraction: 5.0 raises TypeError.
    if (py::isinstance<py::bool_>(v) || !py::isinstance<py::int_>(v))
        throw py::type_error(std::string(what) + " takes a whole number");
    return py::str(v).cast<std::string>();
}

std::string triple(const py::object& v, const char* what) {
    // The borrow checks nothing; the test on the next line does, and asks isinstance before len so
    // that a plain number gives this message and not Python's own about len.
    py::sequence s = py::reinterpret_borrow<py::sequence>(v);
    if (!py::isinstance<py::sequence>(v) || py::len(s) != 3)
        throw py::type_error(std::string(what) + " takes three whole numbers (x, y, z)");
    // (3000, 1000, 900) becomes "3000,1000,900". A string of three letters counts as a sequence of
    // three but fails here, in whole().
    return whole(s[0], what) + "," + whole(s[1], what) + "," + whole(s[2], what);
}

std::string point(int col, int row) { return std::to_string(col) + "," + std::to_string(row); }

// ---------------------------------------------------------------------------
// Pictures

struct Picture {
    int width = 0, height = 0;
    // Palette indices, one byte a pixel, row after row from the top with no padding: width times
    // height of them. The copies below rely on that size.
    std::vector<uint8_t> pixels;
    uint8_t palette6[768] = {};  // as the DAC holds it
};

// The copy belongs to Python, so writing to the array does not alter the picture that save() and
// rgb() use.
py::array_t<uint8_t> picture_indices(const Picture& pic) {
    py::array_t<uint8_t> a({pic.height, pic.width});
    std::memcpy(a.mutable_data(), pic.pixels.data(), pic.pixels.size());
    return a;
}

// Fills the two low bits with the two high ones, so the full range is reached at both ends: 0
// stays 0, 32 becomes 128 + 2 = 130 and 63 becomes 252 + 3 = 255. A plain shift would stop at 252.
uint8_t to8(uint8_t six) { return static_cast<uint8_t>((six << 2) | (six >> 4)); }

py::array_t<uint8_t> picture_palette(const Picture& pic, bool eight) {
    py::array_t<uint8_t> a({256, 3});
    uint8_t* out = a.mutable_data();
    for (int i = 0; i < 768; ++i) out[i] = eight ? to8(pic.palette6[i]) : pic.palette6[i];
    return a;
}

py::array_t<uint8_t> picture_rgb(const Picture& pic) {
    py::array_t<uint8_t> a({pic.height, pic.width, 3});
    uint8_t* out = a.mutable_data();
    const size_t n = pic.pixels.size();
    {
        // The array is made before the GIL is released, and the loop writes through the bare
        // pointer.
        py::gil_scoped_release release;
        // A pixel of index 5 takes palette bytes 15, 16 and 17. The highest index, 255, ends at
        // byte 767, the last of the palette, so no index can read past it.
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) out[i * 3 + static_cast<size_t>(c)] = to8(pic.palette6[pic.pixels[i] * 3 + c]);
    }
    return a;
}

// Compares without regard to case, folding the path alone, so `suffix` must be given in lower
// case: "OUT.PNG" matches ".png". The cast to unsigned char is there because tolower is undefined
// for the negative values a plain char may hold.
bool same_suffix(const std::string& path, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Works from the Picture's own pixels and palette and not from the program's records, so it takes
// no program_lock and still works after the Project has run other steps or is gone.
void save_picture(const Picture& pic, const py::object& where) {
    const std::string path = path_of(where);
    if (path.empty()) throw py::value_error("save takes a file name");
    const bool png = same_suffix(path, ".png");
    int r;
    {
        py::gil_scoped_release release;
        // Comes before the write, which needs the directories of the path to exist.
        make_path_dirs(path.c_str());
        r = png ? write_png_pixels(path.c_str(), pic.width, pic.height, pic.pixels.data(), pic.palette6).code
                : write_pcx_pixels(path.c_str(), pic.width, pic.height, pic.pixels.data(), pic.palette6).code;
    }
    if (r != 1) throw StepFailed("Error writing file!");
}

// ---------------------------------------------------------------------------
// The Project

struct Project {
    // `running` points to this Program while its records are in place, so it must stay at one
    // address until ~Project has cleared that pointer.
    std::unique_ptr<Program> program = std::make_unique<Program>();

    Project() {
        // The work itself does nothing; the call is made for the start-up inside with_program, so
        // a failure to start is raised from Project() and not from the first step. The 1 is there
        // because with_program needs a value to return.
        with_program(*program, false, [] { return 1; });
    }
    ~Project() {
        // Same order as in with_program: the GIL is let go before the lock is awaited. Python
        // destroys the object with the GIL held, and another thread's step may hold the lock for
        // long.
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> hold(program_lock);
        try {
            // The clean-up calls below work on the records in place, so this Project's must be
            // brought in first, even if another one ran last.
            bring_in(*program);
            if (program->started && program->ended.empty()) delete_temp_files();
            host_release_temp_directory();
            discard_program_records();
        } catch (const ProgramEnded&) {
        }
        // Must be cleared before the Program goes away: the next bring_in would otherwise swap
        // records into a holder that is already deleted.
        running = nullptr;  // the records in place are no one's
        if (!program->temp_dir.empty()) {
            // Removes what delete_temp_files left or, for a Project that ended, did not get to.
            // The name leaves the live set afterwards, so the clean-up at exit does not try it
            // again.
            host_remove_tree(program->temp_dir.c_str());
            std::lock_guard<std::mutex> hold_dirs(temp_dirs_lock);
            live_temp_dirs->erase(program->temp_dir);
        }
        park_program_delete(program->parked);
    }
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    void step(const char* name, const std::string& arg = "", const char* frames = nullptr) {
        run_step(*program, name, arg, frames);
    }

    py::array_t<int16_t> heights() {
        py::array_t<int16_t> a({side, side});
        int16_t* out = a.mutable_data();
        // Not interruptible, so SIGINT stays with Python's own handler during this short copy. The
        // lambda gets a bare pointer because it runs without the GIL.
        with_program(*program, false, [out] {
            // Comes before the first use of grids.mount, here and in set_heights.
            make_mount_resident();
            for (int r = 0; r < side; ++r) std::memcpy(out + r * side, grids.mount + r * grid_side, side * sizeof(int16_t));
            return 1;
        });
        return a;
    }

    void set_heights(const py::object& value) {
        py::module_ np = py::module_::import("numpy");
        // Lists and other array-likes are converted as well. The checks that follow are all made
        // before with_program, so a refused array leaves the landscape as it was.
        py::array a = np.attr("asarray")(value);
        if (a.ndim() != 2 || a.shape(0) != side || a.shape(1) != side)
            throw py::value_error("heights takes an array of shape (257, 257), not " +
                                  py::str(py::tuple(a.attr("shape"))).cast<std::string>());
        const char kind = a.dtype().kind();
        // Booleans, complex numbers, strings and object arrays stop here; the range test and the
        // cast below are meant for plain numbers.
        if (kind != 'i' && kind != 'u' && kind != 'f')
            throw py::type_error("heights takes an integer or float array, not " +
                                 py::str(a.dtype()).cast<std::string>());
        if (kind == 'f') {
            // Must come before the range test: a comparison with NaN is false, so a NaN would pass
            // both limits there.
            if (!np.attr("isfinite")(a).attr("all")().cast<bool>())
                throw py::value_error("heights: the array holds NaN or infinite values");
            // Rounds halves to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Done before
            // the range test, so 32767.4 is accepted as 32767 while 32767.6 becomes 32768 and is
            // refused.
            a = np.attr("rint")(a);
        }
        // An int16 array cannot hold a value out of range, so it skips the search for its smallest
        // and largest. For other types the test is needed because the cast below would wrap or
        // spoil such values without an error.
        if (!a.dtype().is(py::dtype::of<int16_t>())) {
            const double lo = a.attr("min")().cast<double>(), hi = a.attr("max")().cast<double>();
            if (lo < -32768 || hi > 32767)
                throw py::value_error("heights: values from -32768 to 32767, this array holds " +
                                      py::str(a.attr("min")()).cast<std::string>() + " to " +
                                      py::str(a.attr("max")()).cast<std::string>());
        }
        // Gives int16 cells in unbroken row order, which the copy by `in + r * side` needs; a
        // slice, a transposed or a reversed array is copied into that form. `cells` must live
        // until with_program is back, since the lambda reads its memory.
        auto cells = py::array_t<int16_t, py::array::c_style | py::array::forcecast>::ensure(a);
        if (!cells) throw py::error_already_set();
        const int16_t* in = cells.data();
        with_program(*program, false, [in] {
            make_mount_resident();
            for (int r = 0; r < side; ++r) std::memcpy(grids.mount + r * grid_side, in + r * side, side * sizeof(int16_t));
            // as after an edit of the heights: what follows them is made again when needed
            grids.swap.mount_changed = 1;
            // Comes after the rows are copied, so the range is that of the new heights.
            scan_height_range();
            settings.map_stale = 1;
            settings.shades_from_file = 0;
            invalidate(all_passes);
            return 1;
        });
    }

    Picture render(const py::object& mode) {
        // A step of its own, done before the render starts: a bad mode raises without rendering,
        // and a mode once set stays set for later renders, even if this one fails.
        if (!mode.is_none()) step("--mode", text_of(mode, "mode"));
        auto pic = std::make_unique<Picture>();
        std::string message;
        const int r = with_program(*program, true, [&] {
            forget_told();
            RenderedPicture out;
            const Result result = batch_render_picture(out);
            if (result.code == 1) {
                // Taken over while the lock is still held. From here on the Picture owns its
                // pixels and palette, and later steps of the Project do not change it.
                pic->width = out.width;
                pic->height = out.height;
                pic->pixels = std::move(out.pixels);
                std::memcpy(pic->palette6, out.palette, sizeof out.palette);
            } else {
                message = result.message.empty() ? last_told() : result.message;
                if (message.empty()) message = "Operation failed.";
            }
            return result.code;
        });
        if (r != 1) throw StepFailed(message);
        return std::move(*pic);
    }

    template <class T>
    T read(T (*get)()) {
        return with_program(*program, false, get);
    }
};

// The --set settings, checked all before any runs, then run in order.
void set_settings(Project& p, const py::kwargs& kw) {
    // Two passes: with poly_step=1 and a bad second setting, the ValueError comes before poly_step
    // is touched. Keywords keep the order in which the caller wrote them. A setting that passes
    // its check but fails when run leaves those before it in force.
    std::vector<std::string> args;
    for (auto item : kw) {
        const std::string name = py::str(item.first).cast<std::string>();
        args.push_back(name + "=" + text_of(item.second, name.c_str()));
        std::string why;
        if (!batch_step("--set")->check(args.back().c_str(), why)) throw py::value_error(args.back() + ": " + why);
    }
    for (const std::string& a : args) p.step("--set", a);
}

py::tuple point3(const Point3& pt) { return py::make_tuple(pt.x, pt.y, pt.z); }

const char* module_doc = R"(Zeltamar landscapes from Python.

A Project is one landscape session: it starts with the values a new batch run
starts with, and each of its operations is the batch step it is named after
(``zeltamar --batch --help`` lists them), run in this process. The heights,
pictures and files are those of the batch line, to the bit.

    import zeltamar
    p = zeltamar.Project()
    p.generate(12345)                  # --generate 12345
    p.set(poly_step=1, texture="H")    # --set poly_step=1 --set texture=H
    p.camera = (3000, 1000, 900)       # --camera 3000,1000,900
    h = p.heights                      # numpy int16 (257, 257), [row, column], row 0 south
    p.heights = h // 2                 # any integer or float array of that shape
    pic = p.render(mode="1024x768")    # --mode 1024x768 --render, in memory
    pic.indices, pic.palette, pic.rgb()
    pic.save("out.png")                # the file --render out.png writes
    p.run_script("FLY.SCR", "frames/F")

Errors: a step that fails raises zeltamar.Error with the message the batch
line prints ("Not a Zelta DEM file.", "Error writing file!", ...); a bad
argument (an unknown setting, a value out of range, an array of the wrong
shape or range) raises ValueError or TypeError naming it.

Several Projects may live in one process, each with its own landscape,
settings and camera; they run one at a time (long calls release the GIL), and
calls from several threads give what each gives alone. Ctrl-C during a long
call (render, script, a pass over the landscape) raises KeyboardInterrupt and
leaves the project as a failed step leaves it. Each Project keeps its
temporary files in a private directory, removed when it is collected or the
process ends.
)";

}  // namespace

PYBIND11_MODULE(zeltamar, m) {
    m.doc() = module_doc;
    std::atexit(remove_live_temp_dirs);
    // Without this, pybind11 would turn StepFailed into RuntimeError, as it derives from
    // std::runtime_error. The value_error and type_error thrown above become ValueError and
    // TypeError by themselves.
    py::register_exception<StepFailed>(m, "Error", PyExc_Exception)
        .attr("__doc__") = "A step failed; the message is the one the batch line prints for it.";

    // Has no constructor for Python, so a Picture comes from Project.render.
    py::class_<Picture>(m, "Picture", R"(A rendered picture: palette indices and the palette they show.

The same picture the batch line's --render writes to a PCX or PNG file.)")
        .def_readonly("width", &Picture::width, "Pixels across.")
        .def_readonly("height", &Picture::height, "Pixels down.")
        .def_property_readonly("indices", &picture_indices,
                               "numpy uint8 (height, width): the palette index of each pixel, row 0 at the top "
                               "(the PCX file's pixels). A copy.")
        .def_property_readonly("palette", [](const Picture& p) { return picture_palette(p, true); },
                               "numpy uint8 (256, 3): the palette in 8-bit components as the PNG holds them "
                               "(the six bits of the DAC spread over eight: 63 becomes 255). A copy.")
        .def_property_readonly("dac", [](const Picture& p) { return picture_palette(p, false); },
                               "numpy uint8 (256, 3): the palette in the DAC's 6-bit components 0..63; the PCX "
                               "file holds each times 4. A copy.")
        .def("rgb", &picture_rgb, "numpy uint8 (height, width, 3): each pixel in the colour the PNG holds.")
        .def("save", &save_picture, py::arg("path"),
             "Writes the picture as --render does: PNG for a name ending in .png, else PCX. The file is "
             "written whole or not at all (an old one stays); raises zeltamar.Error(\"Error writing file!\").")
        .def("__repr__", [](const Picture& p) {
            return "<zeltamar.Picture " + std::to_string(p.width) + "x" + std::to_string(p.height) + ">";
        });

    py::class_<Project>(m, "Project", R"(One landscape session with its own landscape, settings, camera and temporary files.

Project() starts as a new batch run starts: the low random start-up landscape,
the panel's start values, VGA 320x200 pictures. Each method is the batch step
of the same name and raises zeltamar.Error with its message when it fails.)")
        .def(py::init<>())
        // files
        .def("load", [](Project& p, const py::object& path) { p.step("--load", path_of(path)); }, py::arg("path"),
             "--load FILE: Load DEM, a landscape file.")
        .def("save", [](Project& p, const py::object& path) { p.step("--save", path_of(path)); }, py::arg("path"),
             "--save FILE: Save DEM; written whole or not at all.")
        .def("load_cmap", [](Project& p, const py::object& path) { p.step("--load-cmap", path_of(path)); },
             py::arg("path"), "--load-cmap FILE: Load CMAP.")
        .def("save_cmap", [](Project& p, const py::object& path) { p.step("--save-cmap", path_of(path)); },
             py::arg("path"), "--save-cmap FILE: Save CMAP.")
        .def("edit_cmap", [](Project& p, const py::object& path) { p.step("--edit-cmap", path_of(path)); },
             py::arg("path"), "--edit-cmap FILE: the colour editor's colours set to those of FILE, accepted.")
        .def("import_raster",
             [](Project& p, const py::object& path, const py::object& window) {
                 const std::string file = path_of(path);
                 std::string w;
                 if (!window.is_none()) {
                     // As in triple(), the borrow checks nothing and the next line tests the type
                     // before the length.
                     py::sequence s = py::reinterpret_borrow<py::sequence>(window);
                     if (!py::isinstance<py::sequence>(window) || py::len(s) != 4)
                         throw py::type_error("import_raster: window takes four numbers (x0, y0, x1, y1)");
                     for (int i = 0; i < 4; ++i) {
                         if (i) w += ',';
                         // repr gives the shortest text that reads back as the same double, so
                         // coordinates lose nothing on the way: (0, 0, 10.5, 20) becomes
                         // "0.0,0.0,10.5,20.0".
                         w += py::repr(py::float_(s[static_cast<size_t>(i)])).cast<std::string>();
                     }
                     std::string why;
                     // Checked here because run_step checks the step's main argument, the file,
                     // and passes the window on as it is.
                     if (!batch_step("--window")->check(w.c_str(), why))
                         throw py::value_error("import_raster: window " + w + ": takes " + why);
                 }
                 run_step(*p.program, "--import", file, window.is_none() ? nullptr : w.c_str());
             },
             py::arg("path"), py::arg("window") = py::none(),
             "--import FILE [--window X0,Y0,X1,Y1]: an elevation raster (GeoTIFF, .hgt, .asc, PNG...) as the "
             "landscape, its central square or the window in its own coordinates.")
        .def("export", [](Project& p, const py::object& path) { p.step("--export", path_of(path)); },
             py::arg("path"), "--export FILE: Save DEM by extension (.png 16-bit heights, .tif, .raw, .obj, .glb...).")
        .def("load_pcx", [](Project& p, const py::object& path) { p.step("--load-pcx", path_of(path)); },
             py::arg("path"), "--load-pcx FILE: the picture becomes the kept one.")
        .def("picture_to_heights", [](Project& p, const std::string& how) { p.step("--picture-to-heights", how); },
             py::arg("how") = "intensity", "--picture-to-heights intensity|color: the kept picture becomes the heights.")
        .def("pcx_to_heights", [](Project& p, const py::object& path) { p.step("--pcx-to-heights", path_of(path)); },
             py::arg("path"), "--pcx-to-heights FILE: Load PCX, then the heights by intensity.")
        // landscape
        .def("generate", [](Project& p, const py::object& n) {
                 // A string goes to the step's check unchanged, which lets "random" through; other
                 // values must be whole numbers.
                 if (py::isinstance<py::str>(n)) p.step("--generate", n.cast<std::string>());
                 else p.step("--generate", whole(n, "generate"));
             },
             py::arg("number"), "--generate N|random: the landscape number field (\"random\": the Random button).")
        .def("set", &set_settings,
             "--set NAME=VALUE for each keyword, in order: the same names, ranges and choice words "
             "(True/False for on/off). All are checked before any runs; see settings_help().")
        .def("sea", [](Project& p, const py::object& h) { p.step("--sea", whole(h, "sea")); }, py::arg("height"),
             "--sea H: the sea level field.")
        .def("scale", [](Project& p, const py::object& f) { p.step("--scale", text_of(f, "scale")); },
             py::arg("factor"), "--scale F: the VScale field.")
        .def("smooth", [](Project& p) { p.step("--smooth"); }, "--smooth: Smooth.")
        .def("stretch", [](Project& p) { p.step("--stretch"); }, "--stretch: Stretch.")
        .def("fractalize", [](Project& p) { p.step("--fractalize"); }, "--fractalize: Frctlze.")
        .def("clear_border", [](Project& p) { p.step("--clear-border"); }, "--clear-border: key 0.")
        .def("river", [](Project& p, int c, int r) { p.step("--river", point(c, r)); }, py::arg("col"), py::arg("row"),
             "--river COL,ROW: River, then the map at a grid point.")
        .def("lake", [](Project& p, int c, int r) { p.step("--lake", point(c, r)); }, py::arg("col"), py::arg("row"),
             "--lake COL,ROW: Lake, then the map at a grid point.")
        .def("sea_at", [](Project& p, int c, int r) { p.step("--sea-at", point(c, r)); }, py::arg("col"),
             py::arg("row"), "--sea-at COL,ROW: Sea, then the map at a grid point.")
        .def("tree_line_at", [](Project& p, int c, int r) { p.step("--tree-line-at", point(c, r)); }, py::arg("col"),
             py::arg("row"), "--tree-line-at COL,ROW.")
        .def("snow_line_at", [](Project& p, int c, int r) { p.step("--snow-line-at", point(c, r)); }, py::arg("col"),
             py::arg("row"), "--snow-line-at COL,ROW.")
        .def("enlarge",
             [](Project& p, int c, int r, const std::string& fill) { p.step("--enlarge", point(c, r) + "," + fill); },
             py::arg("col"), py::arg("row"), py::arg("fill") = "interpolate",
             "--enlarge COL,ROW,interpolate|duplicate: Enlarg, the region's corner at a grid point.")
        .def_property("heights", &Project::heights, &Project::set_heights,
                      "The landscape's heights: numpy int16 (257, 257), [row, column], row 0 the south edge, "
                      "column 0 the west edge; a copy. Set from any integer or float array of that shape (floats "
                      "rounded to the nearest whole number; NaN, infinities and values outside -32768..32767 "
                      "raise ValueError); the landscape then is as after an edit of its heights.")
        // view
        .def_property("camera", [](Project& p) { return point3(p.read(+[] { return settings.camera; })); },
                      [](Project& p, const py::object& v) { p.step("--camera", triple(v, "camera")); },
                      "(x, y, z) in world units; setting it is --camera X,Y,Z.")
        .def_property("target", [](Project& p) { return point3(p.read(+[] { return settings.target; })); },
                      [](Project& p, const py::object& v) { p.step("--target", triple(v, "target")); },
                      "(x, y, z) in world units; setting it is --target X,Y,Z.")
        .def_property("heading", [](Project& p) { return p.read(+[] { return int{settings.heading}; }); },
                      [](Project& p, const py::object& v) { p.step("--heading", whole(v, "heading")); },
                      "Degrees, 0 north, 90 east; setting it is --heading H.")
        .def_property("pitch", [](Project& p) { return p.read(+[] { return int{settings.pitch}; }); },
                      [](Project& p, const py::object& v) { p.step("--pitch", whole(v, "pitch")); },
                      "Degrees; setting it is --pitch P.")
        .def_property("bank", [](Project& p) { return p.read(+[] { return int{settings.bank}; }); },
                      [](Project& p, const py::object& v) { p.step("--bank", whole(v, "bank")); },
                      "Degrees; setting it is --bank K.")
        .def("camera_at", [](Project& p, int c, int r) { p.step("--camera-at", point(c, r)); }, py::arg("col"),
             py::arg("row"), "--camera-at COL,ROW: Camera, then the map at a grid point.")
        .def("target_at", [](Project& p, int c, int r) { p.step("--target-at", point(c, r)); }, py::arg("col"),
             py::arg("row"), "--target-at COL,ROW: Target, then the map at a grid point.")
        .def("distance", [](Project& p, const py::object& v) { p.step("--distance", whole(v, "distance")); },
             py::arg("r"), "--distance R: the dR field.")
        .def("offset", [](Project& p, const py::object& v) { p.step("--offset", triple(v, "offset")); },
             py::arg("delta"), "--offset DX,DY,DZ: the dX, dY and dZ fields.")
        .def("haze_from_view", [](Project& p) { p.step("--haze-from-view"); }, "--haze-from-view: the Haze button.")
        .def("light", [](Project& p, const std::string& d) { p.step("--light", d); }, py::arg("direction"),
             "--light N|E|S|W: the light presets.")
        .def("light_custom", [](Project& p, int dx, int dy) { p.step("--light-custom", point(dx, dy)); },
             py::arg("dx"), py::arg("dy"), "--light-custom DX,DY: Custom, the dial clicked DX right of and DY below its centre.")
        // pictures
        .def("mode", [](Project& p, const std::string& size) { p.step("--mode", size); }, py::arg("size"),
             "--mode WxH: 320x200, 640x400, 640x480, 800x600 or 1024x768.")
        .def("render", &Project::render, py::arg("mode") = py::none(),
             "--render, the picture kept in memory: a Picture with the pixels and palette the file would hold. "
             "`mode` (\"320x200\" ... \"1024x768\") runs --mode first. Ctrl-C stops it with KeyboardInterrupt.")
        .def("render_file", [](Project& p, const py::object& path) { p.step("--render", path_of(path)); },
             py::arg("path"), "--render FILE: Render, then the picture as PCX (.pcx) or PNG (.png).")
        .def("run_script",
             [](Project& p, const py::object& path, const py::object& frames) {
                 // The frames path is a temporary string, and it lives until run_step has
                 // returned, so the pointer into it stays good for the whole script.
                 run_step(*p.program, "--script", path_of(path), path_of(frames).c_str());
             },
             py::arg("path"), py::arg("frames_base"),
             "--script FILE --frames BASE: the script's frames as BASE00000.PCX..., one BASE.ZAN, or a film "
             "(BASE.mp4, BASE.webm, BASE.gif, BASE.png). Ctrl-C stops it with KeyboardInterrupt.")
        .def("fps", [](Project& p, const py::object& n) { p.step("--fps", whole(n, "fps")); }, py::arg("n"),
             "--fps N: frames a second of the films that follow (25).")
        .def("smooth_path",
             [](Project& p, const py::object& between, const py::object& keys, const py::object& out) {
                 // The order of the two files counts: the script that is read, then the one that
                 // is written, as on the batch line.
                 run_step(*p.program, "--smooth-path", whole(between, "smooth_path"), nullptr,
                          {path_of(keys), path_of(out)});
             },
             py::arg("between"), py::arg("keys"), py::arg("out"),
             "--smooth-path N KEYS.SCR OUT.SCR: a smooth flight through the frames of KEYS.SCR, N between each pair.")
        .def("orbit",
             [](Project& p, const py::object& frames, const py::object& out, const py::object& angle) {
                 // 90 frames with an angle of 180 become "90,180"; without an angle the argument
                 // is "90" and the step uses its own default.
                 std::string arg = whole(frames, "orbit");
                 if (!angle.is_none()) arg += "," + whole(angle, "orbit");
                 run_step(*p.program, "--orbit", arg, nullptr, {path_of(out)});
             },
             py::arg("frames"), py::arg("out"), py::arg("angle") = py::none(),
             "--orbit N[,ANGLE] OUT.SCR: a script around the target, N frames a turn, ANGLE degrees (360).")
        .def("follow",
             [](Project& p, const py::object& frames, const py::object& out, const py::object& clearance) {
                 std::string arg = whole(frames, "follow");
                 // None leaves the clearance out of the argument altogether, which is not the same
                 // as passing 0.
                 if (!clearance.is_none()) arg += "," + whole(clearance, "follow");
                 run_step(*p.program, "--follow", arg, nullptr, {path_of(out)});
             },
             py::arg("frames"), py::arg("out"), py::arg("clearance") = py::none(),
             "--follow N[,CLEARANCE] OUT.SCR: a script of N frames over the target and on, CLEARANCE over the ground.")
        .def("contact_sheet",
             [](Project& p, const py::object& first, const py::object& count, const py::object& out) {
                 run_step(*p.program, "--contact-sheet", whole(first, "contact_sheet") + "," + whole(count, "contact_sheet"),
                          nullptr, {path_of(out)});
             },
             py::arg("first"), py::arg("count"), py::arg("path"),
             "--contact-sheet FIRST,COUNT FILE.png: COUNT landscape numbers from FIRST, seen from the camera, in one PNG.")
        .def_property_readonly("temp_dir", [](Project& p) { return p.program->temp_dir; },
                               "The private directory of this project's temporary files.");

    m.def("settings_help", [] { return batch_settings_help(); },
          "The settings of Project.set: each name, what it takes and the control it works.");
    m.def("steps_help", [] {
        size_t count = 0;
        // Reads the same table that run_step looks steps up in, so the text keeps up with the
        // steps by itself. It needs neither a Project nor the lock.
        const BatchStepDef* d = batch_steps(count);
        std::string text;
        // One line a step: the name, a space and the argument if it takes one, then a colon and
        // the help text.
        for (size_t i = 0; i < count; ++i)
            text += std::string(d[i].name) + (d[i].argument ? std::string(" ") + d[i].argument : "") + ": " +
                    d[i].help + "\n";
        return text;
    }, "The batch steps the Project's methods run, with what each takes.");
}
