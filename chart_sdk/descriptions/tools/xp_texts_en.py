# English texts of the description library that the catalogue files do not
# give: the phrase table, the labels of the chart-specific attributes, the
# class texts of the chart-specific classes and the port-service words.

PHRASES = [
    ".", "Abbreviated description:", "light", "a period of", "seconds", "a range of", "miles",
    "fixed light", "fog signal", "daymark", "topmark", "having", "with", "and", "-",
] + ["white", "black", "red", "green", "blue", "yellow", "grey", "brown", "amber", "violet", "orange",
     "magenta", "pink"] * 6 + [
    # light characters 2-20
    "flashing", "long-flashing", "quick-flashing", "very quick-flashing", "ultra quick-flashing",
    "isophased", "occulting", "interrupted quick-flashing", "interrupted very quick-flashing",
    "interrupted ultra quick-flashing", "morse", "fixed/flash", "flash/long-flash", "occulting/flash",
    "fixed/long-flash", "occulting alternating", "long-flash alternating", "flash alternating",
    "group alternating",
    # light characters 25-29
    "quick-flashing plus long flashing", "very quick-flashing plus long flashing",
    "ultra quick-flashing plus long flashing", "alternating", "fixed and alternating flashing",
    # fog signals 1-10
    "an explosive", "a diaphone as", "a siren as", "a nautophone as", "a reed as", "a tyfon as",
    "a bell as", "a whistle as", "a gong as", "a horn as",
    # buoys and beacons
    "cardinal buoy", "installation buoy", "caution buoy", "lateral buoy", "safe water buoy",
    "special purpose buoy", "cardinal beacon", "caution beacon", "lateral beacon", "safe water beacon",
    "special purpose beacon",
    "North", "East", "South", "West",
    # mooring facilities
    "dolphin (mooring/warping facility)", "deviation dolphin", "bollard", "tie-up wall", "post or pile",
    "chain/wire/cable", "mooring buoy",
    # buoy shapes 1-8
    "(nun, i.e.conical shape)", "(can, i.e.cylindrical shape)", "(spherical)", "(pillar)", "(spar)",
    "(barrel)", "(super-buoy)", "(ice buoy)",
    # beacon shapes 1-7
    "(stake, pole, perch or post)", "(withy)", "(beacon tower)", "(lattice beacon)", "(pile beacon)",
    "(cairn)", "(buoyant)",
    # topmark shapes 1-32
    "; shape: cone, point up", "; shape: cone, point down", "; shape: sphere", "; shape: 2 spheres",
    "; shape: cylinder (can)", "; shape: board", "; shape: x-shape (St. Andrew's cross)",
    "; shape: upright cross (St George's cross)", "; shape: cube, point up",
    "; shape: 2 cones, point to point", "; shape: 2 cones, base to base", "; shape: rhombus (diamond)",
    "; shape: 2 cones (points upward)", "; shape: 2 cones (points downward)", "; shape: besom, point up",
    "; shape: besom, point down", "; shape: flag", "; shape: sphere over a rhombus",
    "; shape: square", "; shape: rectangle, horizontal", "; shape: rectangle, vertical",
    "; shape: trapezium, up", "; shape: trapezium, down", "; shape: triangle, point up",
    "; shape: triangle, point down", "; shape: circle", "; shape: two upright crosses (one over the other)",
    "; shape: T-shape", "; shape: triangle pointing up over a circle",
    "; shape: upright cross over a circle", "; shape: rhombus over a circle",
    "; shape: circle over a triangle pointing up",
    "Other Info", "Vertical Soundings",
]

# Labels of the chart-specific attributes, codes 152-226.
LOWER_LABELS = {
    "abrchr": "Abbreviated characters", "admnam": "Administrative name", "admtyp": "Administrative type",
    "avrspd": "Average speed", "catbld": "Category of building", "catman": "Category of man-made feature",
    "catroa": "Category of road", "catrwy": "Category of railway", "catstt": "Category of street",
    "cattrn": "Category of transport", "cldend": "Closed days end", "cldstr": "Closed days start",
    "dspcnt": "Display control", "fertyp": "Ferry type", "frclas": "Functional road class",
    "fropen": "Open from", "grnend": "Grid number end", "grnmai": "Grid number main",
    "grnstr": "Grid number start", "istoll": "Toll road", "lftfnr": "Left from number",
    "lftlnr": "Left last number", "lfttpe": "Left side type", "lftzip": "Left postal code",
    "lftzp4": "Left postal code extension", "negrst": "Negative restriction", "netcls": "Network class",
    "posrst": "Positive restriction", "rdopen": "Road open", "rdunit": "Road unit",
    "realen": "Real length", "rghfnr": "Right from number", "rghlnr": "Right last number",
    "rghtpe": "Right side type", "rghzip": "Right postal code", "rghzp4": "Right postal code extension",
    "sourid": "Source identifier", "spcrst": "Special restriction", "spdlim": "Speed limit",
    "uniqid": "Unique identifier", "wayfrm": "Way form", "atrb1": "Attribute 1", "atrb2": "Attribute 2",
    "gpsacc": "GPS accuracy", "gpsqty": "GPS quality", "gpssou": "GPS source", "navpur": "Navigational purpose",
    "subcat": "Subcategory", "yrsunk": "Year sunk", "surnam": "Surname", "zipcde": "Postal code",
    "brands": "Brands", "catser": "Category of service", "catsub": "Subcategory of service",
    "celnum": "Mobile phone number", "cloday": "Closed on", "close1": "Closing time 1",
    "close2": "Closing time 2", "e_mail": "E-mail", "faxnum": "Fax number", "frenum": "Free phone number",
    "imgfil": "Image file", "flpath": "File path", "ofsetx": "Offset x", "ofsety": "Offset y",
    "open_1": "Opening time 1", "open_2": "Opening time 2", "prclst": "Price list", "refnam": "Reference name",
    "telnum": "Telephone number", "websit": "Web site", "strnam": "Street name", "citynm": "City",
    "county": "County", "stanam": "State",
}

LOWER_CLASSES = {
    200: "Additional area", 201: "Annotation", 202: "Buildings", 203: "Master association",
    204: "Entry to traffic area", 205: "General navigation aid", 206: "Manoeuvre", 207: "Restriction",
    208: "Road edge", 209: "Settlement", 210: "Traffic line", 211: "Transport point",
    212: "Navigational purpose", 213: "Point of Interest - Wreck ",
}

# Port-service categories (catser) and subcategories (catsub).
SERVICES = [
    "Ship building & repairing", "Marina", "Yacht club", "Boat yard", "Boat lift", "Slipway",
    "Crane", "Dry dock", "Floating dock", "Boat storage", "Boat rental", "Boat dealer",
    "Chandlery", "Sail maker", "Rigging", "Engine repair", "Electronics repair", "Hull repair",
    "Diving services", "Fuel station", "Diesel", "Petrol", "Gas bottles", "Water",
    "Electricity", "Showers", "Toilets", "Laundry", "Waste disposal", "Pump-out station",
    "Harbour master", "Customs", "Immigration", "Police", "Coast guard", "Hospital", "Pharmacy",
    "Doctor", "Bank", "Post office", "Telephone", "Internet", "Supermarket", "Restaurant", "Bar",
    "Hotel", "Car rental", "Taxi", "Bus station", "Railway station", "Airport", "Tourist information",
    "Fishing supplies", "Weather information",
]
SUBSERVICES = [
    "Visitors' berths", "Moorings", "Pontoons", "Anchorage", "Travel lift", "Mobile crane",
    "Fixed crane", "Covered storage", "Open storage", "Engine sales", "Boat sales", "Charts",
    "Navigation instruments", "Safety equipment", "Clothing", "Provisions", "Ice", "Fish market",
    "Bait", "Fast food", "Cafe", "Take-away", "Fine dining", "Seafood", "Vegetarian", "Pizzeria",
    "Night club",
]
LAYER_GROUPS = [
    "Aids to navigation", "Buoys", "Beacons", "Lights", "Fog signals", "Daymarks", "Topmarks",
    "Depths", "Depth areas", "Depth contours", "Soundings", "Dredged areas", "Dangers", "Wrecks",
    "Obstructions", "Land features", "Land areas", "Landmarks", "Buildings", "Ports", "Harbour facilities",
    "Berths", "Docks", "Traffic routes", "Fairways", "Recommended tracks", "Traffic separation",
    "Areas and limits", "Restricted areas", "Military areas", "Rocks", "Cables", "Pipelines",
    "Bridges", "Overhead obstructions", "Roads", "Railways", "Natural features", "Rivers and lakes",
    "Vegetation", "Points of interest", "Services", "Meta data", "Other objects",
]
STARS = ["One star", "Two stars", "Three stars", "Four stars", "Five stars"]
CUISINES = [
    "American", "British", "Chinese", "French", "German", "Greek", "Indian", "Italian", "Japanese",
    "Mexican", "Spanish", "Thai", "Turkish", "Caribbean", "International", "Mediterranean",
    "Middle Eastern", "Portuguese", "Scandinavian", "Seafood", "Steakhouse", "Vegetarian", "Local",
]
WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
