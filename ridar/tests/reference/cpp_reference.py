"""Writes the generated C++ headers of reference values that the tests include."""
import os


def write_header(path, first_line, guard, namespace, body):
    """The header at `path`: `first_line` (what made it), the include guard,
    then namespace `namespace` holding the lines of `body`."""
    lines = [first_line, "#ifndef " + guard, "#define " + guard, "", "namespace %s {" % namespace]
    lines += body
    lines += ["}", "", "#endif"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", path)


def beside(script, name):
    """The path of `name` in the folder of the script `script` (its __file__)."""
    return os.path.join(os.path.dirname(os.path.abspath(script)), name)
