# Writes the console's read-only data/settings.json: the committed settings with the
# default-login hint taken from the stand-in hub's factory account, so that the hint
# always names the account the hub creates and no password is kept in the sources.
#   cmake -DSOURCE=settings.json -DHUB_SETTINGS=server_core/settings.json -DOUTPUT=data/settings.json -P make_settings.cmake

function(json_string_literal out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE}" settings)
file(READ "${HUB_SETTINGS}" hub)
string(JSON username GET "${hub}" adminUsername)
string(JSON password GET "${hub}" adminPassword)
json_string_literal(username "${username}")
json_string_literal(password "${password}")
string(JSON settings SET "${settings}" defaultLogin username "${username}")
string(JSON settings SET "${settings}" defaultLogin password "${password}")

# The console only reads the file; it is replaced whole on every build.
file(REMOVE "${OUTPUT}")
file(WRITE "${OUTPUT}" "${settings}\n")
file(CHMOD "${OUTPUT}" PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
