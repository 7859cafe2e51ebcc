# Sourced by scripts/run and scripts/dosbox-window, whose command lines
# start with the program's number: [1|2|3] [WORDS...].
#   source scripts/program-arguments.bash "$@"
# sets program_number (1 when none is given), program_number_given (yes or
# empty) and program_words, the words after the number.
program_number=1
program_number_given=
program_words=("$@")
if [[ ${1:-} =~ ^[123]$ ]]; then
    program_number=$1
    program_number_given=yes
    program_words=("${@:2}")
fi
