# Post-generation step for the generated message unit (-DFILE=<Vorn.pb.cc>).
#
# protoc 3.21 guards MergeFrom against merging a message into itself with a
# debug-only check. Under NDEBUG the check vanishes, and a self-merge of a
# message with a repeated message field reads elements it is appending (a use
# after free). This turns every such check into the always-on form, so that a
# self-merge throws google::protobuf::FatalException before the target changes,
# in every build type.
#
# The count guards against a protoc whose output no longer matches: one check
# per generated class.
set(expected 51)
file(READ "${FILE}" src)
string(REGEX MATCHALL "GOOGLE_DCHECK_NE\\(&from, _this\\)" hits "${src}")
list(LENGTH hits n)
if(NOT n EQUAL expected)
  message(FATAL_ERROR "expected ${expected} self-merge checks in ${FILE}, found ${n}")
endif()
# `_this` is `this` there; naming it so keeps the report's text
# "CHECK failed: (&from) != (this): ".
string(REPLACE "GOOGLE_DCHECK_NE(&from, _this);" "GOOGLE_CHECK_NE(&from, this);" src "${src}")
file(WRITE "${FILE}" "${src}")
