/*
 * Turns a LogFailure into one line of Chinese text: the fault picks the sentence, and for
 * Directory, Open and Write the errno adds its cause after a colon. The sentences for Link, Locked
 * and NotAFile stand without a cause, whatever errno the failure carries.
 */
#include "logging/LogFailure.h"

#include <cerrno>
#include <cstring>

namespace pelmora {
namespace {

// The causes an operator meets at a bench; any other is named by the system's own words.
std::string DescribeErrorZh(int error) {
    switch (error) {
        case 0:
            return {};
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case EROFS:
            return "文件系统只读";
        case ENOSPC:
            return "磁盘已满";
        case EDQUOT:
            return "超出磁盘配额";
        case EFBIG:
            return "文件超过允许的大小";
        case ENOENT:
            return "目录不存在";
        case ENOTDIR:
            return "路径中有一段不是目录";
        case EIO:
            return "输入输出错误";
        default:
            return std::strerror(error);
    }
}

std::string WithCause(std::string what, int error) {
    const std::string cause = DescribeErrorZh(error);
    // Errno 0 has an empty cause, and the colon is then left off as well.
    return cause.empty() ? what : what + ": " + cause;
}

}  // namespace

std::string DescribeLogFailureZh(const LogFailure& failure) {
    switch (failure.fault) {
        case LogFault::Directory:
            return WithCause("无法建立记录目录", failure.error);
        case LogFault::Open:
            return WithCause("无法打开或建立记录文件", failure.error);
        case LogFault::Link:
            return "记录文件的位置上是一个符号链接，已拒绝写入";
        case LogFault::Locked:
            return "另一个程序锁住了记录文件";
        case LogFault::NotAFile:
            return "记录文件的位置上不是普通文件";
        case LogFault::Write:
            // An errno of 0 here means the write fell short without a system error.
            return failure.error == 0 ? "写入不完整" : WithCause("写入失败", failure.error);
    }
    // Reached only by a value outside the enumerators.
    return "无法写入";
}

}  // namespace pelmora
