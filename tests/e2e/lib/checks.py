"""How every end-to-end test reports a failure: each failed check prints one
"FAIL: ..." line on standard error and is counted; `fail` is a check that
cannot go on (it ends the test at once); `finish` ends the test with status 1
when any check failed. The demo harness and the tools' helpers both use
these, so every test fails the same way."""
import sys

failures = []


def check(condition, message):
    """Counts and reports a failed condition; returns the condition so that
    a caller can skip what depends on it."""
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)
    return condition


def fail(message):
    """A failure after which the test cannot go on: reports it and ends."""
    check(False, message)
    finish()


def finish():
    """Ends a test whose checks ran: status 1 when any failed."""
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("all checks passed")
