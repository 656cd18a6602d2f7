# The version and the release date, read from the newest entry of
# debian/changelog, the one place they are written down.
#
# gridwalk_read_changelog(FILE VERSION_VAR NUMBERS_VAR DATE_VAR) sets
# VERSION_VAR to the entry's version as Debian writes it, NUMBERS_VAR to its
# leading N.N.N and DATE_VAR to its day as YYYY-MM-DD, in UTC. The day is
# that of SOURCE_DATE_EPOCH when it is set, as package builds set it from this
# same entry, and otherwise that of the entry's own time stamp: so a build
# from a clone and the package's build write the same date.
function(gridwalk_read_changelog changelog version_var numbers_var date_var)
  file(STRINGS "${changelog}" heading LIMIT_COUNT 1)
  # project() takes numbers only; what Debian appends for a binary-only
  # rebuild (+b1), a stable update (+deb13u1), a backport (~bpo13+1) or a
  # non-maintainer upload (+nmu1) goes with the full version, which the
  # manual page and the AppStream data show. A native package has no Debian
  # revision (-1), and dpkg-source refuses one: so does this.
  if(NOT heading MATCHES "^gridwalk \\((([0-9]+\\.[0-9]+\\.[0-9]+)([+~][+~.A-Za-z0-9]*)?)\\) ")
    message(FATAL_ERROR "${changelog}: the first line, '${heading}', has no version N.N.N")
  endif()
  set(version ${CMAKE_MATCH_1})
  set(numbers ${CMAKE_MATCH_2})

  # The first trailer line is the newest entry's.
  file(STRINGS "${changelog}" trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(day_re "[A-Z][a-z][a-z], +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])")
  set(time_re "([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])")
  if(NOT trailer MATCHES ">  ${day_re} ${time_re}$")
    message(FATAL_ERROR "${changelog}: no date in the first trailer line, '${trailer}'")
  endif()
  set(matches)
  foreach(index RANGE 1 9)
    list(APPEND matches "${CMAKE_MATCH_${index}}")
  endforeach()
  list(POP_FRONT matches day month_name year hour minute second sign offset_hours offset_minutes)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND month_names ${month_name} month)
  if(month EQUAL -1)
    message(FATAL_ERROR "${changelog}: no such month '${month_name}' in '${trailer}'")
  endif()
  # Leading zeros off, or math() might read them as octal.
  foreach(field day year hour minute second offset_hours offset_minutes)
    string(REGEX REPLACE "^0+([0-9])" "\\1" ${field} "${${field}}")
  endforeach()

  # Days since 1970-01-01 of a proleptic Gregorian date, counted in years that
  # begin in March so that the leap day falls at the end of one.
  if(month LESS 2)
    math(EXPR year "${year} - 1")
    math(EXPR march_month "${month} + 10")
  else()
    math(EXPR march_month "${month} - 2")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${march_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  # The time is local, ahead of UTC by a positive offset.
  math(EXPR epoch "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second}
                   - (${sign}1) * (${offset_hours} * 3600 + ${offset_minutes} * 60)")

  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    string(TIMESTAMP date "%Y-%m-%d" UTC)
  else()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP date "%Y-%m-%d" UTC)
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()

  set(${version_var} ${version} PARENT_SCOPE)
  set(${numbers_var} ${numbers} PARENT_SCOPE)
  set(${date_var} ${date} PARENT_SCOPE)
  if(ARGC GREATER 4)
    set(${ARGV4} ${epoch} PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  gridwalk_read_changelog(${CMAKE_CURRENT_LIST_DIR}/../debian/changelog version numbers date epoch)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version} ${epoch}")
endif()
