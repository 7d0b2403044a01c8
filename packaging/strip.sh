#!/bin/sh
# strip as Debian's own packaging tools call it: the compiler's .comment
# and .note sections go too (the build id stays).
exec strip --remove-section=.comment --remove-section=.note "$@"
