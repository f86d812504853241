// Compiled, not run, by the test dropped_task_warns: the call below drops a task, and
// the compiler must warn about it.
#include <QCoroTask>

QCoro::Task<int> answer()
{
    co_return 42;
}

void dropsTheTask()
{
    answer();
}
