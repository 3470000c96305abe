#include "StoreError.h"

#include "Database.h"
#include "SharedFolder.h"

namespace {

// What an error of each kind means for the cashier; empty where the message is made
// where the error happens.
QString kindText(StoreError::Kind kind) {
    using Kind = StoreError::Kind;
    switch (kind) {
    case Kind::DiskFull:
        return QStringLiteral("磁盘已满，这次没有保存。请腾出磁盘空间后再试");
    case Kind::Locked:
        return QStringLiteral("数据文件正被另一个程序占用（锁定），等了 %1 秒仍未释放。请稍后再试")
            .arg(Store::busyTimeoutMs / 1000);
    case Kind::Missing:
        return QStringLiteral("找不到数据文件，它可能被移走、改名或删除了。请把它放回原处后再试");
    case Kind::Damaged:
        return QStringLiteral("数据文件已损坏，请用备份恢复");
    case Kind::ReadOnly:
        return QStringLiteral("数据文件不能写入（文件或它所在的文件夹是只读的）。请检查磁盘和权限");
    case Kind::CannotOpen:
        return QStringLiteral("打不开数据文件或它旁边的日志文件 data.mdb-journal。请确认数据文件夹"
                              "还在并且可以写入");
    case Kind::Disk:
        return QStringLiteral("读写数据文件时出错（磁盘故障？）。请检查磁盘");
    case Kind::Other:
    case Kind::Settled:
    case Kind::Constraint: // a rule's own message (a trigger's) says what it refused
    case Kind::Replaced:
    case Kind::BadValue:
        break;
    }
    return {};
}

} // namespace

StoreError StoreError::of(Kind kind, const QString &own) {
    // A file or folder of another user, closed to this one by its mode (a folder that
    // several users share without being set up for it): say whose it is and what fixes it.
    if (kind == Kind::CannotOpen || kind == Kind::ReadOnly) {
        const QString problem = SharedFolder::accessProblem(Store::dataDirectory());
        if (!problem.isEmpty())
            return StoreError(problem + QStringLiteral("\n\n（") + own + QStringLiteral("）"),
                              kind);
    }
    const QString text = kindText(kind);
    if (text.isEmpty())
        return StoreError(own, kind);
    return StoreError(text + QStringLiteral("：") + own, kind);
}
